// duv doctor's InterBBS checks: the settings, who can read them, the
// inbound and the bases they name, and a packet of duv's that the tosser
// refused (it renames such a packet NAME.pkt.bad, and nothing else would
// tell the sysop).
#include "duv_doctor_net.h"

#include <algorithm>

#include "duv_command.h"
#include "duv_platform.h"
#include "jam_reader.h"
#include "net_failure.h"
#include "net_files.h"
#include "names.h"
#include "packet.h"
#include "settings.h"
#include "strings.h"

std::vector<net_finding> net_findings(const std::string& shown_misc, char separator)
{
    std::vector<net_finding> found;
    // A path of DUVNET.INI is taken from MISC; shown, it is taken from where duv was started.
    auto from_start = [&](const std::string& path) {
        bool absolute = path.starts_with('/') || path.starts_with('\\') || (path.size() > 1 && path[1] == ':');
        std::string shown = absolute ? path
                                     : shown_misc + (shown_misc.ends_with(separator) ? "" : std::string(1, separator)) + path;
        for (char& c : shown)
            c = c == '/' || c == '\\' ? separator : c;
        return shown;
    };
    std::string path = complete_name_quietly(settings_file);
    if (path.empty() || !exists(path))
        return found;
    std::string shown = shown_misc + (shown_misc.ends_with(separator) ? "" : std::string(1, separator)) +
                        stored_name(path);
    std::string bytes, why;
    if (!read_whole(path, bytes, why)) {
        found.push_back({shown, "cannot be read (" + why + "): duv net stops", {},
                         "give the sysop the right to read it", true});
        return found;
    }
    net_settings settings;
    try {
        settings = parse_settings(bytes, shown);
    } catch (const net_failure& failure) {
        std::string message = failure.message.substr(shown.size());
        found.push_back({shown, message.substr(message.find_first_not_of(": ")) + ": duv net stops", {},
                         "edit the file", true});
        return found;
    }
#ifndef _WIN32
    file_status status;
    if (os().status(path, true, status) == failure::none && (status.permissions & 0004)) {
        std::string quoted;
        quoted_word(shown, quoted);
        found.push_back({shown, "every user of the system can read it, and it holds the packet password",
                         "chmod o-rwx " + (quoted.empty() ? shown : quoted), {}, false});
    }
#endif
    if (!is_directory(settings.inbound))
        found.push_back({from_start(settings.inbound),
                         "the inbound that DUVNET.INI names is no directory: duv net export stops",
                         make_directory_command(from_start(settings.inbound)), {}, true});
    for (const std::string* base : {&settings.wall, &settings.list})
        if (!base->empty() && with_extension(*base, ".jhr").empty()) {
            std::size_t slash = base->find_last_of("/\\");
            bool directory = is_directory(slash == std::string::npos ? "." : base->substr(0, slash + 1));
            found.push_back({from_start(*base),
                             directory ? "DUVNET.INI names this message base, which has no .jhr file yet: duv net "
                                         "takes nothing from it"
                                       : "DUVNET.INI names this message base, whose directory is missing: duv net stops",
                             {},
                             "check the base's path against the tosser's AREA line; the tosser makes the base "
                             "at its first toss into the area",
                             !directory});
        }
    std::vector<std::string> names;
    if (directory_names(settings.inbound, names)) {
        std::sort(names.begin(), names.end());
        std::string directory = settings.inbound.ends_with('/') || settings.inbound.ends_with('\\')
                                    ? settings.inbound
                                    : settings.inbound + "/";
        for (const std::string& name : names) {
            // A temporary packet that a cut-off export left: the tosser takes no such name.
            if (is_temporary_packet_name(name)) {
                std::string shown_temporary = from_start(directory + name);
                found.push_back({shown_temporary, "left over from a duv net export that was cut off; harmless: the "
                                                  "tosser takes no such name, and the next export sends its messages",
                                 remove_command(shown_temporary), {}, false});
                continue;
            }
            // The tosser's NAME.pkt.bad, or any other NAME.bad.
            if (name.size() < 4 || !same_ignoring_case(std::string_view(name).substr(name.size() - 4), ".bad"))
                continue;
            std::string header;
            seam_file file;
            if (os().open(directory + name, open_how::read, 0, file.handle) != failure::none ||
                read_at(file.handle, 0, packet_header_size, header) != failure::none ||
                !packet_is_from(header, settings.address))
                continue;
            std::string shown_packet = from_start(directory + name);
            found.push_back({shown_packet,
                             "a packet of duv net's that the tosser refused (a wrong password, or an address "
                             "its settings do not know); none of its messages went out. Set the tosser's "
                             "link for " + address_text(settings.address) +
                                 " and DUVNET.INI's password alike, then remove it",
                             remove_command(shown_packet), {}, false});
        }
    }
    return found;
}
