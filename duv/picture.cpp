// A display file as a picture, through duv-picture.
//
// libansilove reads its input from a file by name, so the ANSI bytes go
// into a private temporary file (a new name, readable by the sysop alone),
// which duv-picture is given with the PNG's path and which goes again
// after its run. Every call goes through the runtime's platform.
#include "picture.h"

#include <random>
#include <vector>

#include "duv_platform.h"
#include "platform.h"

namespace {

// `relative` ("../libexec/duv") from `directory`, with its ".." taken away.
std::string joined(std::string directory, std::string_view relative)
{
    while (!relative.empty()) {
        std::size_t slash = relative.find('/');
        std::string_view part = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part == ".." && directory.find('/') != std::string::npos && directory != "/")
            directory.erase(std::max<std::size_t>(directory.rfind('/'), 1));
        else if (!part.empty() && part != ".")
            directory += (directory.ends_with('/') ? "" : "/") + std::string(part);
    }
    return directory;
}

// Beside duv (the build tree), then at its installed place.
std::vector<std::string> helper_places()
{
    std::string self;
    if (os().resolve_links("/proc/self/exe", self) != failure::none || self.find('/') == std::string::npos)
        return {};
    std::string directory = self.substr(0, std::max<std::size_t>(self.rfind('/'), 1));
    return {joined(directory, DUV_PICTURE_HELPER), joined(joined(directory, DUV_PICTURE_DIRECTORY), DUV_PICTURE_HELPER)};
}

// A new file in TMPDIR (else /tmp) holding `bytes`; its name in `path`.
bool write_temporary(const std::string& bytes, std::string& path, std::string& why)
{
    std::string directory;
    if (!os().environment("TMPDIR", directory) || directory.empty())
        directory = "/tmp";
    // A name nobody can guess, made only where none stands: a name planted
    // by another user is never opened, only passed over.
    std::random_device source;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    failure kind = failure::already_exists;
    int handle = -1;
    for (int tries = 0; kind == failure::already_exists && tries < 100; ++tries) {
        path = directory + "/duv-view-";
        for (int i = 0; i < 12; ++i)
            path += "0123456789abcdef"[digit(source)];
        path += ".ans";
        kind = os().open(path, open_how::create, 0600, handle);
    }
    if (kind != failure::none) {
        why = "no temporary file in " + directory + ": " + failure_text(kind);
        return false;
    }
    bool written = put_bytes(handle, bytes, why);
    failure closed = os().close(handle);
    if (written && closed != failure::none)
        why = failure_text(closed);
    if (!written || closed != failure::none) {
        os().remove(path);
        why = "no temporary file in " + directory + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

picture_outcome write_picture(const std::string& ansi, const std::string& png_path, std::string& why)
{
    std::vector<std::string> places = helper_places();
    std::string helper;
    for (const std::string& place : places) {
        file_status status;
        if (os().status(place, true, status) == failure::none && !status.is_directory) {
            helper = place;
            break;
        }
    }
    if (helper.empty()) {
        why = "view: --png needs " DUV_PICTURE_HELPER ", which draws the picture, and it is not installed";
        if (!places.empty())
            why += " (not at " + places.front() + " nor at " + places.back() + ")";
        return picture_outcome::failed;
    }

    std::string temporary;
    if (!write_temporary(ansi, temporary, why)) {
        why = png_path + ": " + why;
        return picture_outcome::failed;
    }
    int status = 0;
    failure kind = os().run(helper, {temporary, png_path}, status);
    os().remove(temporary);
    if (kind != failure::none) {
        why = png_path + ": " + helper + ": " + failure_text(kind);
        return picture_outcome::failed;
    }
    // 1: it said why itself.
    if (status == 1)
        return picture_outcome::reported;
    if (status != 0) {
        why = png_path + ": " + helper + " ended with status " + std::to_string(status) +
              "; the picture may be incomplete";
        return picture_outcome::failed;
    }
    return picture_outcome::drawn;
}
