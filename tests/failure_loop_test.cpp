// Every failure tried: each program's whole run, in memory, with its N-th
// platform call failed in each way that call can really fail, and then cut
// off at the N-th call as by kill -9, for every N the run reaches.
//
// What must hold after each run is derived, not listed per N: every file of
// the tree (lock files and a leftover new file aside) holds its old or its
// new contents, where "new" is what a clean run leaves; a run that goes on
// (exit 0) leaves exactly the new tree; a stop reports the number that the
// failure maps to, closes everything and leaves no new file behind; a run
// cut off is followed by a clean run that ends normally.
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "frame.h"
#include "line_file.h"
#include "memory_platform.h"
#include "names.h"
#include "replacement.h"
#include "updater_values.h"
#ifdef DUV_HAVE_BBSLIST
#include "bbs_list.h"
#endif

namespace {

using tree = std::map<std::string, std::string>;

const std::string misc = "/BBS/MISC";
const std::string menu = "/BBS/MENU";

std::string lines(const std::vector<std::string>& text)
{
    std::string bytes;
    for (const std::string& line : text)
        bytes += line + "\r\n";
    return bytes;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool is_lock_file(const std::string& path)
{
    std::string base = base_name(path);
    return base.size() > 4 && base.compare(base.size() - 4, 4, ".LCK") == 0;
}

// The new file beside a name: ".LINES.DAT.new", or on DOS "LINES.$AT".
bool is_new_file(const std::string& path)
{
    std::string base = base_name(path);
    std::size_t dot = base.rfind('.');
    return (base.size() > 4 && base[0] == '.' && base.compare(base.size() - 4, 4, ".new") == 0) ||
           (dot != std::string::npos && dot + 1 < base.size() && base[dot + 1] == '$');
}

std::string new_file_of(const std::string& path, bool dos)
{
    std::string base = base_name(path);
    return path.substr(0, path.rfind('/') + 1) + (dos ? dollar_name(base) : "." + base + ".new");
}

// The tree without the lock files and without leftover new files.
tree kept_files(const tree& all)
{
    tree kept;
    for (const auto& [path, bytes] : all)
        if (!is_lock_file(path) && !is_new_file(path))
            kept[path] = bytes;
    return kept;
}

bool has_new_file(const tree& all)
{
    for (const auto& entry : all)
        if (is_new_file(entry.first))
            return true;
    return false;
}

// A new file that a stop must not leave: any on POSIX; on DOS one beside
// its name (a new file whose name is gone is the only copy, and stays).
// One that the tree held before the run, as it was, is not the run's.
std::string stray_new_file(const tree& all, bool dos, const tree& laid_out)
{
    auto left_before = [&](const std::string& path) {
        auto before = laid_out.find(path);
        return before != laid_out.end() && before->second == all.at(path);
    };
    for (const auto& entry : all) {
        const std::string& path = entry.first;
        std::string stray;
        if (!dos && is_new_file(path))
            stray = path;
        else if (dos && !is_new_file(path) && all.count(new_file_of(path, true)))
            stray = new_file_of(path, true);
        if (!stray.empty() && !left_before(stray))
            return stray;
    }
    return "";
}

// A new file that the tree did not hold, as it is, before the run.
std::string new_file_made(const tree& all, const tree& laid_out)
{
    for (const auto& [path, bytes] : all) {
        auto before = laid_out.find(path);
        if (is_new_file(path) && (before == laid_out.end() || before->second != bytes))
            return path;
    }
    return "";
}

// The tree as the next run's first opens find it: on DOS a new file whose
// name is gone takes its place, and one beside its name goes; elsewhere a
// new file is never taken for its name. `names` are the files of the run.
tree as_recovered(const tree& all, bool dos, const tree& names)
{
    if (!dos)
        return all;
    tree seen = all;
    for (const auto& entry : names) {
        auto beside = seen.find(new_file_of(entry.first, true));
        if (beside == seen.end())
            continue;
        if (!seen.count(entry.first))
            seen[entry.first] = beside->second;
        seen.erase(beside);
    }
    return seen;
}

std::string list_file(int entries)
{
    std::vector<std::string> text = {"\x1B[2J|11 old header one", "|03 old header two \xDB\xDB",
                                      "old header three", "old header four", "|05\xDA\xC4\xC4\xC4"};
    for (int k = 1; k <= entries; ++k)
        text.push_back("|05\xB3|09an older one-liner, number " + std::to_string(k) +
                       ", long enough to fill a block or two     |08by SOMEONE");
    text.push_back("a line past the last entry");
    return lines(text);
}

std::string rolling_answers(const std::string& line_5)
{
    // Two earlier records, the reset record and the caller's: over 512 bytes.
    std::vector<std::string> text;
    for (int record = 0; record < 2; ++record)
        for (int k = 1; k <= 6; ++k)
            text.push_back("an earlier answer line " + std::to_string(k) + " of record " +
                           std::to_string(record) + ", padded out to some length");
    text.insert(text.end(), {"DUVINERS V2.2", "by PIRNO `97", "------------", "---------",
                             "NULLDATA", "---------"});
    text.insert(text.end(), {"Line: hello to everybody on the board, from a caller", "2", "3", "4",
                             line_5, "Confirm: YES"});
    return lines(text);
}

std::string bbs_answers()
{
    std::vector<std::string> text(24, "an unused answer line");
    text[4] = "+1-555-0100";
    text[8] = "SOFTWARE-LONGER";
    text[12] = "THE SYSOP";
    text[16] = "33600";
    text[20] = "THE BOARD WITH A NAME";
    text[23] = std::string(37, '-') + "YES";
    return lines(text);
}

void lay_out_board(memory_platform& disk)
{
    disk.make_directory(misc);
    disk.make_directory(menu);
    disk.put_file(misc + "/LINES.DAT", list_file(15));
    disk.put_file(misc + "/FILES.DAT", list_file(10));
    disk.put_file(menu + "/AUTO.MNU", lines({"", "", "`", "S10", "*1", ""}) + "\x1A");
    disk.current = misc;
}

void run_duviner()
{
    start_program(duviner_values.program_name);
    run_updater(duviner_values);
}

#ifdef DUV_HAVE_BBSLIST
void run_duvbbs()
{
    start_program("DUVBBS  ");
    run_bbs_list();
}
#endif

struct scenario {
    std::string name;
    std::function<void(memory_platform&)> lay_out;
    std::function<void()> run;
    bool dos = false;  // on the memory platform's DOS ways
};

void lay_out(memory_platform& disk, const scenario& plan)
{
    disk.dos = plan.dos;
    plan.lay_out(disk);
}

// The same runs on DOS, where a rename cannot replace.
std::vector<scenario> the_dos_way(std::vector<scenario> all)
{
    for (scenario& plan : all) {
        plan.name = "DOS: " + plan.name;
        plan.dos = true;
    }
    return all;
}

std::vector<scenario> scenarios()
{
    std::vector<scenario> all = {
        {"DUVINER, a confirmed answer",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
         },
         run_duviner},
        {"DUVFILE, a confirmed answer",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVFILE.ASW", rolling_answers("A FILE, PLEASE"));
         },
         [] {
             start_program(duvfile_values.program_name);
             run_updater(duvfile_values);
         }},
        {"DUVINER, the install marker",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("INSTALL [\xFE\xFE]"));
         },
         run_duviner},
    };
#ifdef DUV_HAVE_BBSLIST
    all.push_back({"DUVBBS, a confirmed answer, the list ending in 0x1A",
                   [](memory_platform& disk) {
                       lay_out_board(disk);
                       disk.put_file(misc + "/DUVBBS.ASW", bbs_answers());
                       disk.put_file(misc + "/DUVBBS.ASC",
                                     lines({"|09\xB3|11 AN OLDER BOARD", "|09\xB3 details",
                                            "|09\xB3\xC4\xC4\xC4\xB3"}) + "\x1A" "after");
                   },
                   run_duvbbs});
    all.push_back({"DUVBBS, a confirmed answer, no list yet",
                   [](memory_platform& disk) {
                       lay_out_board(disk);
                       disk.put_file(misc + "/DUVBBS.ASW", bbs_answers());
                   },
                   run_duvbbs});
#endif
    return all;
}

// Files written in place by design: a list file with a second hard link,
// and a MISC (or MENU) where no new file may be made.
std::vector<scenario> in_place_scenarios()
{
    std::vector<scenario> all = {
        {"DUVINER, the list file with a second hard link",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
             disk.link(misc + "/LINES.DAT", "/BBS/WWW/WALL.TXT");
         },
         run_duviner},
        {"DUVINER, a MISC that takes no new file",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
             disk.make_directory(misc, 0555);
         },
         run_duviner},
        {"DUVINER, the install marker, a MENU that takes no new file",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("INSTALL [\xFE\xFE]"));
             disk.put_file(menu + "/AUTO.LCK", "");
             disk.make_directory(menu, 0555);
         },
         run_duviner},
    };
#ifdef DUV_HAVE_BBSLIST
    all.push_back({"DUVBBS, a MISC that takes no new file",
                   [](memory_platform& disk) {
                       lay_out_board(disk);
                       disk.put_file(misc + "/DUVBBS.ASW", bbs_answers());
                       disk.put_file(misc + "/DUVBBS.ASC",
                                     lines({"|09\xB3|11 AN OLDER BOARD", "|09\xB3 details"}) + "\x1A");
                       disk.put_file(misc + "/DUVBBS.LCK", "");
                       disk.make_directory(misc, 0555);
                   },
                   run_duvbbs});
#endif
    return all;
}

// On DOS, what a run that stopped or lost its power between removing a name
// and the rename leaves, with torn new files beside their names: the run
// makes its names whole first.
std::vector<scenario> dos_leftover_scenarios()
{
    std::vector<scenario> all = {
        {"DOS: DUVINER, a confirmed answer, the list alone as its new file, a torn reset beside the answers",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
             disk.erase(misc + "/LINES.DAT");
             disk.put_file(misc + "/LINES.$AT", list_file(15));
             disk.put_file(misc + "/DUVINER.$SW", "DUVINERS V2.2\r\nby PI");
         },
         run_duviner, true},
        {"DOS: DUVINER, the install marker, the menu file alone as its new file",
         [](memory_platform& disk) {
             lay_out_board(disk);
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("INSTALL [\xFE\xFE]"));
             disk.put_file(menu + "/AUTO.$NU", disk.file(menu + "/AUTO.MNU"));
             disk.erase(menu + "/AUTO.MNU");
         },
         run_duviner, true},
    };
#ifdef DUV_HAVE_BBSLIST
    all.push_back({"DOS: DUVBBS, a confirmed answer, the list alone as its new file",
                   [](memory_platform& disk) {
                       lay_out_board(disk);
                       disk.put_file(misc + "/DUVBBS.ASW", bbs_answers());
                       disk.put_file(misc + "/DUVBBS.$SC",
                                     lines({"|09\xB3|11 AN OLDER BOARD", "|09\xB3 details"}) + "\x1A");
                       disk.put_file(misc + "/DUVBBS.$SW", "------\r\n---");
                   },
                   run_duvbbs, true});
#endif
    return all;
}

// ---- what each call can fail with, and what that must give --------------

struct injection {
    memory_fault::kind_t kind;
    failure error;
    const char* text;
};

#define FAILS(e) injection{memory_fault::fail, failure::e, #e}
const injection short_write{memory_fault::short_write, failure::none, "a short write"};

std::vector<injection> failures_of(const call_record& call)
{
    switch (call.call) {
    case memory_call::open: {
        std::vector<injection> kinds = {FAILS(access_denied), FAILS(not_found), FAILS(too_many_open_files),
                                        FAILS(read_only), FAILS(io_error)};
        if (call.how == open_how::create || call.how == open_how::replace || call.how == open_how::lock)
            kinds.insert(kinds.end(), {FAILS(disk_full), FAILS(quota)});
        return kinds;
    }
    case memory_call::read: return {FAILS(io_error)};
    case memory_call::write:
        return {FAILS(disk_full), FAILS(io_error), FAILS(quota), FAILS(file_too_large), short_write};
    case memory_call::seek: return {FAILS(other)};
    case memory_call::truncate: return {FAILS(io_error), FAILS(access_denied)};
    case memory_call::sync: return {FAILS(io_error), FAILS(disk_full), FAILS(quota)};
    case memory_call::close: return {FAILS(io_error), FAILS(disk_full), FAILS(quota)};
    case memory_call::set_permissions: return {FAILS(access_denied), FAILS(read_only)};
    case memory_call::lock: return {FAILS(sharing_violation), FAILS(not_supported)};
    case memory_call::status:
    case memory_call::handle_status:
    case memory_call::list_directory:
    case memory_call::resolve_links: return {FAILS(access_denied), FAILS(io_error)};
    case memory_call::rename: return {FAILS(access_denied), FAILS(io_error), FAILS(disk_full)};
    case memory_call::remove: return {FAILS(access_denied), FAILS(io_error)};
    case memory_call::sync_directory: return {FAILS(io_error), FAILS(access_denied)};
    case memory_call::current_directory: return {FAILS(access_denied), FAILS(not_found)};
    case memory_call::change_directory:
        return {FAILS(not_found), FAILS(access_denied), FAILS(path_not_found), FAILS(io_error)};
    case memory_call::run: return {FAILS(sharing_violation), FAILS(out_of_memory)};
    default: return {};  // calls without a failure of their own
    }
}

// The run-time errors that a platform failure may map to, by the one table:
// out of space, quota, file size or a short write 61; an I/O error 57; a
// read-only disk and a busy lock 70; a refusal 75; a refused seek 63; no
// current directory 68; a command that cannot start 5, or 7 for lack of
// memory. An open follows the open-failure table by how it opens.
std::set<int> stops_for(const call_record& call, const injection& f)
{
    bool opening = call.call == memory_call::open;
    if (f.kind == memory_fault::short_write)
        return {61};
    if (call.call == memory_call::current_directory)
        return {68};
    if (call.call == memory_call::seek)
        return {63};
    if (call.call == memory_call::run)
        return {f.error == failure::out_of_memory ? 7 : 5};
    switch (f.error) {
    case failure::disk_full:
    case failure::quota:
    case failure::file_too_large:
        // Creating: no directory entry can be made.
        return {opening && call.how == open_how::create ? 67 : 61};
    case failure::io_error: return {57};
    case failure::read_only:
    case failure::sharing_violation: return {70};
    case failure::access_denied: return {75};
    case failure::not_found:
    case failure::path_not_found:
        if (!opening || call.how == open_how::create)
            return {76};
        // Input: not found. Output or append of a file that vanished in a
        // race: the create finds it there again, or the open after it does not.
        if (call.how == open_how::read)
            return {53};
        return {75, 76};
    case failure::too_many_open_files:
        return {call.how == open_how::read ? 53 : call.how == open_how::write ? 67 : 75};
    default: return {5};
    }
}

// Calls whose failure the run may get past: looking names up, a lock file
// or a new file that cannot be had, a lock that the file system lacks, a
// directory change, a close of a handle that nothing was written through.
bool may_go_on(const call_record& call, const injection& f)
{
    switch (call.call) {
    case memory_call::open:
        // A lock file that cannot be created is opened for reading instead.
        return call.how == open_how::lock || call.how == open_how::replace ||
               (call.how == open_how::read && is_lock_file(call.path));
    case memory_call::close: return !call.wrote;
    case memory_call::lock: return f.error != failure::sharing_violation;
    case memory_call::status:
    case memory_call::handle_status:
    case memory_call::list_directory:
    case memory_call::resolve_links:
    case memory_call::set_permissions:
    case memory_call::current_directory:
    case memory_call::change_directory: return true;
    default: return false;
    }
}

// A directory change that failed sends the menu record elsewhere: the menu
// file keeps its old contents and a new "AUTO.MNU" holding just the record
// stands where the run then was.
bool record_went_elsewhere(const tree& got, const tree& old_files, const tree& new_files)
{
    std::string record;
    for (std::string_view line : menu_command_record)
        record += std::string(line) + "\r\n";
    tree rest = got;
    int moved = 0;
    for (auto it = rest.begin(); it != rest.end();) {
        if (base_name(it->first) == "AUTO.MNU" && !old_files.count(it->first) && it->second == record) {
            it = rest.erase(it);
            ++moved;
        } else {
            ++it;
        }
    }
    tree expected = new_files;
    expected[menu + "/AUTO.MNU"] = old_files.at(menu + "/AUTO.MNU");
    return moved == 1 && rest == expected;
}

// The first message of the report that standard output holds.
std::string first_report(const std::string& output)
{
    std::size_t end = output.find(" in module ");
    std::size_t start = end == std::string::npos ? end : output.rfind("\r\n", end);
    return start == std::string::npos ? "" : output.substr(start + 2, end - start - 2);
}

std::string difference(const tree& got, const tree& old_files, const tree& new_files)
{
    std::ostringstream out;
    for (const auto& [path, bytes] : got) {
        // A missing file is created, empty, when it is opened for writing.
        bool is_old = old_files.count(path) ? old_files.at(path) == bytes : bytes.empty();
        bool is_new = new_files.count(path) && new_files.at(path) == bytes;
        if (!is_old && !is_new)
            out << "  " << path << " is neither old nor new (" << bytes.size() << " bytes)\n";
    }
    for (const auto& [path, bytes] : old_files)
        if (!got.count(path) && new_files.count(path))
            out << "  " << path << " is gone\n";
    return out.str();
}

struct loop_counts {
    int calls = 0;
    int failures = 0;
    int crashes = 0;
    std::map<std::string, std::set<std::string>> tried;  // call -> failures tried on it
    std::map<int, int> next_stops;  // in place: how often the run after a cut stopped, by number
};

// Every file that the run's tree holds before or after it.
tree names_of(const tree& old_files, const tree& new_files)
{
    tree names = old_files;
    names.insert(new_files.begin(), new_files.end());
    return names;
}

// In place (`in_place`), a failure or a cut may leave a file torn: there
// only the mapped stop, the new tree after exit 0, and a next run that ends
// normally or stops with its report are required. Elsewhere the run after
// a failure ends normally too.
void try_every_failure(const scenario& plan, loop_counts& counts, bool in_place = false)
{
    memory_platform clean;
    lay_out(clean, plan);
    const tree laid_out = clean.files();
    clean.recording = true;
    run_outcome ran = run_in_memory(clean, plan.run);
    EXPECT_FALSE(ran.crashed);
    EXPECT_EQ(ran.status, 0) << clean.standard_output;
    const tree new_files = kept_files(clean.files());
    // The old contents are what the run finds once it has made its names whole.
    const tree old_files =
        kept_files(as_recovered(laid_out, plan.dos, names_of(kept_files(laid_out), new_files)));
    const tree names = names_of(old_files, new_files);
    EXPECT_NE(old_files, new_files) << "a clean run changes something";
    EXPECT_FALSE(has_new_file(clean.files()));
    const std::vector<call_record> calls = clean.record;
    counts.calls = static_cast<int>(calls.size());

    for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
        const call_record& call = calls[static_cast<std::size_t>(n - 1)];
        for (const injection& f : failures_of(call)) {
            if (f.kind == memory_fault::fail && f.error == call.result)
                continue;  // what the call gave anyway: no failure
            counts.tried[call_name(call.call)].insert(f.text);
            SCOPED_TRACE(plan.name + ": call " + std::to_string(n) + ", " +
                         call_name(call.call) + " " + call.path + ", fails with " + f.text);
            memory_platform disk;
            lay_out(disk, plan);
            disk.fault = {f.kind, n, f.error};
            ran = run_in_memory(disk, plan.run);
            ++counts.failures;
            ASSERT_FALSE(ran.crashed);
            EXPECT_GE(disk.calls, n);
            EXPECT_EQ(disk.open_handles(), 0) << "every handle is closed at the end";
            tree all = disk.files();
            if (ran.status == 0)
                EXPECT_EQ(new_file_made(all, laid_out), "") << "a run that ends normally leaves no new file";
            else
                EXPECT_EQ(stray_new_file(all, plan.dos, laid_out), "") << "a failed rewrite removes its new file";
            tree got = kept_files(as_recovered(all, plan.dos, names));
            std::set<int> expected = stops_for(call, f);
            if (ran.status == 0) {
                EXPECT_TRUE(may_go_on(call, f)) << "a failure of this call must stop the run with "
                                                << *expected.begin() << ", not end it normally";
                if (got != new_files) {
                    EXPECT_TRUE(record_went_elsewhere(got, old_files, new_files))
                        << "a run that goes on leaves the new tree:\n"
                        << difference(got, old_files, new_files);
                    EXPECT_NE(disk.standard_output.find("Invalid directory"), std::string::npos);
                }
            } else {
                EXPECT_TRUE(expected.count(ran.status))
                    << "stopped with " << ran.status << ", not " << *expected.begin() << "\n"
                    << disk.standard_output;
                EXPECT_EQ(first_report(disk.standard_output), error_message(ran.status));
                if (!in_place) {
                    EXPECT_EQ(difference(got, old_files, new_files), "");
                }
                if (f.error == failure::sharing_violation) {
                    EXPECT_EQ(got, old_files) << "a run that cannot have its lock changes nothing";
                }
            }
            if (!in_place) {
                disk.fault = {};
                disk.current = misc;
                disk.standard_output.clear();
                EXPECT_EQ(run_in_memory(disk, plan.run).status, 0)
                    << "the run after the failure: " << disk.standard_output;
            }
        }

        SCOPED_TRACE(plan.name + ": cut off at call " + std::to_string(n) + ", " +
                     call_name(call.call) + " " + call.path);
        memory_platform disk;
        lay_out(disk, plan);
        disk.fault = {memory_fault::crash, n, failure::none};
        ran = run_in_memory(disk, plan.run);
        ++counts.crashes;
        counts.tried[call_name(call.call)].insert("cut off");
        ASSERT_TRUE(ran.crashed);
        const tree cut_off = disk.files();
        if (!in_place) {
            EXPECT_EQ(difference(kept_files(as_recovered(cut_off, plan.dos, names)), old_files, new_files), "");
        }

        // The host starts the next run in MISC; a leftover new file and the
        // lock of the run that died change nothing for it.
        disk.fault = {};
        disk.current = misc;
        disk.standard_output.clear();
        ran = run_in_memory(disk, plan.run);
        if (in_place && ran.status != 0) {
            EXPECT_EQ(first_report(disk.standard_output), error_message(ran.status));
            ++counts.next_stops[ran.status];
        } else {
            EXPECT_EQ(ran.status, 0) << disk.standard_output;
        }
        const tree after = disk.files();
        for (const auto& [path, bytes] : after) {
            auto before = cut_off.find(path);
            if (is_new_file(path) || is_lock_file(path) || (before != cut_off.end() && before->second == bytes))
                continue;
            EXPECT_EQ(after.count(new_file_of(path, plan.dos)), 0u)
                << "the rewrite of " << path << " replaced its leftover";
        }
    }
}

// ---- power cuts -----------------------------------------------------------

struct power_counts {
    int calls = 0;
    int cuts = 0;      // points at which the power went
    long states = 0;   // disk states checked
    long runs = 0;     // distinct states followed by a clean run
    std::size_t most_pending = 0;
    std::map<int, long> next_stops;  // in place: how often the next run stopped, by number
};

std::string exact_difference(const tree& got, const tree& expected)
{
    std::ostringstream out;
    for (const auto& [path, bytes] : expected) {
        auto found = got.find(path);
        if (found == got.end())
            out << "  " << path << " is missing\n";
        else if (found->second != bytes)
            out << "  " << path << " holds other bytes (" << found->second.size() << ", not "
                << bytes.size() << ")\n";
    }
    for (const auto& entry : got)
        if (!expected.count(entry.first))
            out << "  " << entry.first << " is there too\n";
    return out.str();
}

tree without_locks(const tree& all)
{
    tree kept;
    for (const auto& [path, bytes] : all)
        if (!is_lock_file(path))
            kept[path] = bytes;
    return kept;
}

std::string flattened(const tree& files)
{
    std::string key;
    for (const auto& [path, bytes] : files)
        key += path + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
    return key;
}

// The power goes at every call of the run: before it, and after it where
// it changed something (after call N is before call N + 1, and after the
// last call is after the run). Every state that the disk may then hold is
// checked; a state seen before is not run again. Gives what it found, the
// first few findings.
std::vector<std::string> cut_the_power_everywhere(const scenario& plan, power_counts& counts,
                                                  bool in_place = false)
{
    memory_platform clean;
    lay_out(clean, plan);
    const tree laid_out = clean.files();
    clean.recording = true;
    run_in_memory(clean, plan.run);
    const tree done = clean.files();
    const tree new_files = kept_files(done);
    const tree old_files =
        kept_files(as_recovered(laid_out, plan.dos, names_of(kept_files(laid_out), new_files)));
    const tree names = names_of(old_files, new_files);
    const std::vector<call_record> calls = clean.record;
    counts.calls = static_cast<int>(calls.size());

    std::vector<long> cuts = {1};
    for (std::size_t k = 0; k + 1 < calls.size(); ++k)
        if (calls[k].changed)
            cuts.push_back(static_cast<long>(k) + 2);
    cuts.push_back(static_cast<long>(calls.size()) + 1);

    std::vector<std::string> findings;
    std::set<std::string> followed;
    for (long n : cuts) {
        bool after_the_run = n > static_cast<long>(calls.size());
        std::string where = after_the_run
                                ? std::string("after the run's last call")
                                : "at call " + std::to_string(n) + ", " +
                                      call_name(calls[static_cast<std::size_t>(n - 1)].call) + " " +
                                      calls[static_cast<std::size_t>(n - 1)].path;
        memory_platform disk;
        lay_out(disk, plan);
        if (!after_the_run)
            disk.fault = {memory_fault::crash, n, failure::none};
        run_in_memory(disk, plan.run);
        ++counts.cuts;
        counts.most_pending = std::max(counts.most_pending, disk.on_disk.pending.size());
        disk.for_each_power_cut_disk([&](memory_platform& state) {
            ++counts.states;
            auto find = [&](const std::string& what) {
                if (findings.size() < 5)
                    findings.push_back(plan.name + ": power cut " + where + " with " +
                                       std::to_string(disk.on_disk.pending.size()) +
                                       " operations pending: " + what);
            };
            const tree all = state.files();
            // A lock file is no part of the run's work: a missing one is made again.
            if (after_the_run && without_locks(all) != without_locks(done))
                find("the disk may hold other than what the run reported done:\n" +
                     exact_difference(without_locks(all), without_locks(done)));
            if (std::string torn = difference(kept_files(as_recovered(all, plan.dos, names)), old_files, new_files);
                !in_place && !torn.empty())
                find("a file is torn:\n" + torn);
            if (!followed.insert(flattened(all)).second)
                return;
            ++counts.runs;
            state.current = misc;
            run_outcome next = run_in_memory(state, plan.run);
            if (next.status == 0)
                return;
            if (in_place && first_report(state.standard_output) == error_message(next.status))
                ++counts.next_stops[next.status];
            else
                find("the next run stopped with " + std::to_string(next.status) + ":\n" +
                     state.standard_output);
        });
    }
    return findings;
}

std::string joined(const std::vector<std::string>& findings)
{
    std::string all;
    for (const std::string& finding : findings)
        all += finding + "\n";
    return all;
}

void cut_the_power_in_every_program(const std::vector<scenario>& plans)
{
    long states = 0, runs = 0, cuts = 0;
    for (const scenario& plan : plans) {
        power_counts counts;
        EXPECT_EQ(joined(cut_the_power_everywhere(plan, counts)), "");
        std::printf("%s: %d calls, %d power cuts, at most %zu operations pending, %ld disk states, "
                    "%ld of them run again\n",
                    plan.name.c_str(), counts.calls, counts.cuts, counts.most_pending, counts.states, counts.runs);
        states += counts.states;
        runs += counts.runs;
        cuts += counts.cuts;
    }
    std::printf("%ld power cuts, %ld disk states in all, %ld run again\n", cuts, states, runs);
}

TEST(failure_loop, the_power_cut_at_every_call_of_every_program)
{
    cut_the_power_in_every_program(scenarios());
}

TEST(failure_loop, the_power_cut_at_every_call_of_every_program_the_dos_way)
{
    std::vector<scenario> plans = the_dos_way(scenarios());
    for (scenario& plan : dos_leftover_scenarios())
        plans.push_back(plan);
    cut_the_power_in_every_program(plans);
}

// The check itself: a replacement made by hand, in the right order and in
// wrong ones, each run through the power cuts.
enum class mistake { none, no_directory_sync, rename_before_sync };

scenario replacement_by_hand(const char* name, mistake made)
{
    return {name,
            [](memory_platform& disk) { lay_out_board(disk); },
            [made] {
                const std::string list = misc + "/LINES.DAT", fresh = misc + "/.LINES.DAT.new";
                const std::string bytes = list_file(3);
                int handle = -1;
                std::size_t put = 0;
                os().open(fresh, open_how::replace, 0644, handle);
                os().write(handle, bytes.data(), bytes.size(), put);
                if (made == mistake::rename_before_sync) {
                    os().rename(fresh, list);
                    os().sync(handle);
                    os().close(handle);
                } else {
                    os().sync(handle);
                    os().close(handle);
                    os().rename(fresh, list);
                }
                if (made != mistake::no_directory_sync)
                    os().sync_directory(misc);
                os().exit_process(0);
            }};
}

// On DOS, where a rename refuses an existing name: a missing name made and
// its entry flushed, the new file flushed and its entry too, the name
// removed and flushed, the rename flushed; and two steps left out.
enum class dos_mistake { none, made_name_not_flushed, removed_before_the_flush };

scenario dos_replacement_by_hand(const char* name, const std::string& file, dos_mistake made)
{
    return {name,
            [](memory_platform& disk) { lay_out_board(disk); },
            [file, made] {
                const std::string path = misc + "/" + file, fresh = misc + "/" + dollar_name(file);
                const std::string bytes = list_file(15);  // two writes, so that one may be lost
                int handle = -1;
                std::size_t put = 0;
                if (os().open(path, open_how::create, 0644, handle) == failure::none) {
                    os().close(handle);
                    if (made != dos_mistake::made_name_not_flushed)
                        os().sync_directory(misc);
                }
                os().open(fresh, open_how::replace, 0644, handle);
                os().write(handle, bytes.data(), 600, put);
                os().write(handle, bytes.data() + 600, bytes.size() - 600, put);
                os().sync(handle);
                os().close(handle);
                if (made != dos_mistake::removed_before_the_flush)
                    os().sync_directory(misc);
                os().remove(path);
                os().sync_directory(misc);
                os().rename(fresh, path);
                os().sync_directory(misc);
                os().exit_process(0);
            },
            true};
}

TEST(failure_loop, the_power_cuts_catch_a_replacement_in_the_wrong_order)
{
    struct row {
        scenario plan;
        const char* finding;  // "" when nothing may be found
    };
    const row rows[] = {
        {replacement_by_hand("sync, close, rename, directory sync", mistake::none), ""},
        {replacement_by_hand("no directory sync after the rename", mistake::no_directory_sync),
         "after the run's last call"},
        {replacement_by_hand("rename before the new file's sync", mistake::rename_before_sync),
         "is neither old nor new"},
        {dos_replacement_by_hand("DOS: a list replaced step by step", "LINES.DAT", dos_mistake::none), ""},
        {dos_replacement_by_hand("DOS: a first list made step by step", "DUVBBS.ASC", dos_mistake::none), ""},
        {dos_replacement_by_hand("DOS: the name removed before the new file's entry is flushed", "LINES.DAT",
                                 dos_mistake::removed_before_the_flush),
         "LINES.DAT is gone"},
        {dos_replacement_by_hand("DOS: a first list's name made without a flush", "DUVBBS.ASC",
                                 dos_mistake::made_name_not_flushed),
         "DUVBBS.ASC is neither old nor new"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.plan.name);
        power_counts counts;
        std::string found = joined(cut_the_power_everywhere(r.plan, counts));
        if (*r.finding == '\0')
            EXPECT_EQ(found, "");
        else
            EXPECT_NE(found.find(r.finding), std::string::npos) << found;
    }
}

// What the next run makes of the new files that a DOS rewrite leaves: one
// whose name is gone takes the name's place, under the program's lock,
// also in a run that ends without opening it; one beside its name is
// removed. Each run ends as one on the tree without them would. Elsewhere a
// new file is never taken for its name.
TEST(failure_loop, the_next_run_puts_a_new_file_alone_in_place_and_removes_one_beside_its_name)
{
    const std::string menu_file = lines({"", "", "`", "S10", "*1", ""}) + "\x1A";
    const std::string boxes = lines({"|09\xB3|11 AN OLDER BOARD", "|09\xB3 details", "|09\xB3\xC4\xB3"});
    std::vector<std::string> ended(24, "------");
    ended[23] = "end of the answers";
    struct row {
        const char* name;
        std::function<void(memory_platform&)> lay_out;  // over lay_out_board, with the new files
        std::function<void(memory_platform&)> as_if;    // the same tree as the next run finds it
        std::function<void()> run;
    };
    const row rows[] = {
        {"a list alone as its new file, an answer already taken",
         [&](memory_platform& disk) {
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("NULLDATA"));
             disk.erase(misc + "/LINES.DAT");
             disk.put_file(misc + "/LINES.$AT", list_file(15));
         },
         [&](memory_platform& disk) { disk.put_file(misc + "/DUVINER.ASW", rolling_answers("NULLDATA")); },
         run_duviner},
        {"a torn new list beside the list, a confirmed answer",
         [&](memory_platform& disk) {
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
             disk.put_file(misc + "/LINES.$AT", list_file(15).substr(0, 300));
             disk.put_file(misc + "/DUVINER.$SW", "DUVINERS V2.2\r\nby PI");
         },
         [&](memory_platform& disk) { disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER")); },
         run_duviner},
        {"the menu file alone as its new file, the install marker",
         [&](memory_platform& disk) {
             disk.put_file(misc + "/DUVINER.ASW", rolling_answers("INSTALL [\xFE\xFE]"));
             disk.erase(menu + "/AUTO.MNU");
             disk.put_file(menu + "/AUTO.$NU", menu_file);
         },
         [&](memory_platform& disk) { disk.put_file(misc + "/DUVINER.ASW", rolling_answers("INSTALL [\xFE\xFE]")); },
         run_duviner},
#ifdef DUV_HAVE_BBSLIST
        {"the BBS list alone as its new file, an end marker",
         [&](memory_platform& disk) {
             disk.put_file(misc + "/DUVBBS.ASW", lines(ended));
             disk.put_file(misc + "/DUVBBS.$SC", boxes);
         },
         [&](memory_platform& disk) {
             disk.put_file(misc + "/DUVBBS.ASW", lines(ended));
             disk.put_file(misc + "/DUVBBS.ASC", boxes);
         },
         run_duvbbs},
#endif
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        memory_platform expected;
        expected.dos = true;
        lay_out_board(expected);
        r.as_if(expected);
        ASSERT_EQ(run_in_memory(expected, r.run).status, 0) << expected.standard_output;

        memory_platform disk;
        disk.dos = true;
        lay_out_board(disk);
        r.lay_out(disk);
        disk.recording = true;
        ASSERT_EQ(run_in_memory(disk, r.run).status, 0) << disk.standard_output;
        EXPECT_EQ(without_locks(disk.files()), without_locks(expected.files()));
        // The program's lock, or the menu's, is held before the new file is touched.
        std::size_t lock = 0, first_touch = 0;
        for (std::size_t k = 0; k < disk.record.size(); ++k) {
            const call_record& call = disk.record[k];
            if (call.call == memory_call::lock && lock == 0)
                lock = k + 1;
            if ((call.call == memory_call::rename || call.call == memory_call::remove) && is_new_file(call.path) &&
                first_touch == 0)
                first_touch = k + 1;
        }
        EXPECT_NE(lock, 0u);
        EXPECT_GT(first_touch, lock);
    }

    // On POSIX a new file beside a missing name may be torn: it stays as it is.
    memory_platform disk;
    lay_out_board(disk);
    disk.put_file(misc + "/DUVINER.ASW", rolling_answers("NULLDATA"));
    disk.erase(misc + "/LINES.DAT");
    disk.put_file(misc + "/.LINES.DAT.new", list_file(15).substr(0, 300));
    tree before = disk.files();
    disk.recording = true;
    ASSERT_EQ(run_in_memory(disk, run_duviner).status, 0) << disk.standard_output;
    EXPECT_EQ(without_locks(disk.files()), without_locks(before));
    for (const call_record& call : disk.record)
        EXPECT_FALSE(is_new_file(call.path)) << "not even looked at: " << call_name(call.call) << " " << call.path;
}

// The host writes a new answer file while a DOS run has the old one removed
// for its rename: the host's file stays, the run's reset is a leftover, and
// the run ends normally, as it would had the host written just after it.
// The next run removes the leftover and takes the host's answer.
TEST(failure_loop, a_name_that_comes_back_before_the_dos_rename_is_never_removed)
{
    const std::string host_answer =
        lines({"Line: a second caller was quicker than the rename", "2", "3", "4", "BY ANOTHER", "Confirm: YES"});
    memory_platform disk;
    disk.dos = true;
    lay_out_board(disk);
    disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
    bool written = false;
    disk.meanwhile = [&](memory_call call, const std::string& path) {
        if (call == memory_call::rename && base_name(path) == "DUVINER.$SW" && !written) {
            disk.put_file(misc + "/DUVINER.ASW", host_answer);
            written = true;
        }
    };
    ASSERT_EQ(run_in_memory(disk, run_duviner).status, 0) << disk.standard_output;
    ASSERT_TRUE(written);
    EXPECT_EQ(disk.file(misc + "/DUVINER.ASW"), host_answer);
    EXPECT_TRUE(disk.file(misc + "/DUVINER.$SW").starts_with(std::string(duviner_values.reset_banner) + "\r\n"));
    EXPECT_NE(disk.file(misc + "/LINES.DAT").find("hello to everybody"), std::string::npos);

    disk.meanwhile = nullptr;
    ASSERT_EQ(run_in_memory(disk, run_duviner).status, 0) << disk.standard_output;
    EXPECT_FALSE(has_new_file(disk.files()));
    EXPECT_NE(disk.file(misc + "/LINES.DAT").find("a second caller was quicker"), std::string::npos);
    EXPECT_TRUE(disk.file(misc + "/DUVINER.ASW").starts_with(std::string(duviner_values.reset_banner) + "\r\n"));
}

// The in-place road: every call failed and cut off, and the power cut at
// every call. A torn file is allowed there, a wrong stop or a run that says
// it is done before its bytes are on the disk is not.
void fail_cut_off_and_cut_the_power_in_place(const std::vector<scenario>& plans)
{
    for (const scenario& plan : plans) {
        SCOPED_TRACE(plan.name);
        loop_counts counts;
        try_every_failure(plan, counts, true);
        power_counts power;
        EXPECT_EQ(joined(cut_the_power_everywhere(plan, power, true)), "");
        std::printf("%s: %d calls, %d failures, %d cut-offs, %d power cuts, %ld disk states\n", plan.name.c_str(),
                    counts.calls, counts.failures, counts.crashes, power.cuts, power.states);
        for (const auto& [number, times] : counts.next_stops)
            std::printf("  after a cut-off the next run stopped with %d %d times\n", number, times);
        for (const auto& [number, times] : power.next_stops)
            std::printf("  after a power cut the next run stopped with %d %ld times\n", number, times);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(failure_loop, the_in_place_road_failed_cut_off_and_power_cut)
{
    fail_cut_off_and_cut_the_power_in_place(in_place_scenarios());
}

TEST(failure_loop, the_in_place_road_failed_cut_off_and_power_cut_the_dos_way)
{
    fail_cut_off_and_cut_the_power_in_place(the_dos_way(in_place_scenarios()));
}

void fail_and_cut_off_every_call(const std::vector<scenario>& plans)
{
    int total = 0;
    std::map<std::string, std::set<std::string>> tried;
    for (const scenario& plan : plans) {
        loop_counts counts;
        try_every_failure(plan, counts);
        total += counts.failures + counts.crashes;
        std::printf("%s: %d calls, %d failures, %d cut-offs\n", plan.name.c_str(), counts.calls,
                    counts.failures, counts.crashes);
        for (const auto& [call, kinds] : counts.tried)
            tried[call].insert(kinds.begin(), kinds.end());
        if (testing::Test::HasFatalFailure())
            return;
    }
    for (const auto& [call, kinds] : tried) {
        std::string list;
        for (const std::string& kind : kinds)
            list += (list.empty() ? "" : ", ") + kind;
        std::printf("  %s: %s\n", call.c_str(), list.c_str());
    }
    std::printf("%d runs in all\n", total);
}

TEST(failure_loop, every_call_of_every_program_failed_and_cut_off)
{
    fail_and_cut_off_every_call(scenarios());
}

TEST(failure_loop, every_call_of_every_program_failed_and_cut_off_the_dos_way)
{
    std::vector<scenario> plans = the_dos_way(scenarios());
    for (scenario& plan : dos_leftover_scenarios())
        plans.push_back(plan);
    fail_and_cut_off_every_call(plans);
}

// A missing file is created at open for output and append; a create that
// fails stops with the number of the open-failure table for the mode.
TEST(failure_loop, a_failed_create_stops_with_the_number_of_its_mode)
{
    struct row {
        file_mode mode;
        injection f;
        int expected;
    };
    const row rows[] = {
        {file_mode::output, FAILS(too_many_open_files), 67},
        {file_mode::append, FAILS(too_many_open_files), 75},
        {file_mode::output, FAILS(disk_full), 67}, {file_mode::append, FAILS(quota), 67},
        {file_mode::output, FAILS(access_denied), 75}, {file_mode::append, FAILS(read_only), 70},
        {file_mode::output, FAILS(io_error), 57},  {file_mode::output, FAILS(already_exists), 75},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.mode == file_mode::output ? "output, " : "append, ") + r.f.text);
        auto body = [&] {
            start_program("TEST    ");
            open_file("NEW.TXT", 1, r.mode);
            write_line(1, "text");
            end_program();
        };
        memory_platform clean;
        clean.make_directory("/D");
        clean.current = "/D";
        clean.recording = true;
        ASSERT_EQ(run_in_memory(clean, body).status, 0);
        EXPECT_EQ(clean.file("/D/NEW.TXT"), "text\r\n");
        long create = 0;
        for (std::size_t k = 0; k < clean.record.size() && create == 0; ++k)
            if (clean.record[k].call == memory_call::open && clean.record[k].how == open_how::create)
                create = static_cast<long>(k + 1);
        ASSERT_NE(create, 0);

        memory_platform disk;
        disk.make_directory("/D");
        disk.current = "/D";
        disk.fault = {r.f.kind, create, r.f.error};
        run_outcome ran = run_in_memory(disk, body);
        EXPECT_EQ(ran.status, r.expected);
        EXPECT_FALSE(disk.has_file("/D/NEW.TXT"));
    }
}

// The loop's own footing: the memory platform has the semantics the runtime
// relies on, and the clean runs do what the programs are for.
TEST(failure_loop, the_memory_platform_keeps_posix_semantics)
{
    memory_platform disk;
    disk.make_directory("/A");
    disk.put_file("/A/F", "old");
    int handle = -1, other = -1;
    file_status st;
    EXPECT_EQ(disk.open("/A/MISSING/F", open_how::read, 0, handle), failure::not_found);
    EXPECT_EQ(disk.open("/A/F/G", open_how::read, 0, handle), failure::path_not_found);
    EXPECT_EQ(disk.open("/A", open_how::write, 0, handle), failure::access_denied);
    EXPECT_EQ(disk.open("/A/F", open_how::create, 0644, handle), failure::already_exists);
    ASSERT_EQ(disk.open("/A/F", open_how::read, 0, handle), failure::none);
    ASSERT_EQ(disk.open("/A/.F.new", open_how::replace, 0600, other), failure::none);
    std::size_t put = 0;
    ASSERT_EQ(disk.write(other, "new", 3, put), failure::none);
    ASSERT_EQ(disk.rename("/A/.F.new", "/A/F"), failure::none);
    char bytes[8];
    std::size_t got = 0;
    ASSERT_EQ(disk.read(handle, bytes, sizeof bytes, got), failure::none);
    EXPECT_EQ(std::string(bytes, got), "old") << "an open handle keeps the file it had";
    EXPECT_EQ(disk.file("/A/F"), "new");
    ASSERT_EQ(disk.status("/A/F", true, st), failure::none);
    EXPECT_EQ(st.permissions, 0600u & ~022u);
    disk.close(handle);
    disk.close(other);
    EXPECT_EQ(disk.open_handles(), 0);
    disk.fail_call(memory_call::write, failure::disk_full, 2);
    ASSERT_EQ(disk.open("/A/F", open_how::write, 0, handle), failure::none);
    EXPECT_EQ(disk.write(handle, "a", 1, put), failure::none);
    EXPECT_EQ(disk.write(handle, "b", 1, put), failure::disk_full);
    EXPECT_EQ(disk.write(handle, "c", 1, put), failure::none);
    EXPECT_EQ(disk.file("/A/F"), "acw");
    disk.close(handle);
    disk.current = "/A";
    std::string resolved;
    ASSERT_EQ(disk.resolve_links("F", resolved), failure::none);
    EXPECT_EQ(resolved, "/A/F");
}

// Its DOS ways: the rename refuses a name that is there, the new file
// beside a name is 8.3, and a directory flush is the flush of every buffer,
// which makes the directory operations of every directory durable, and no
// file's bytes.
TEST(failure_loop, the_memory_platform_keeps_dos_ways)
{
    memory_platform disk;
    disk.dos = true;
    disk.put_file("/A/F.DAT", "old");
    disk.put_file("/B/G.DAT", "other");
    EXPECT_FALSE(disk.rename_replaces());
    EXPECT_EQ(disk.new_file_base("LINES.DAT"), "LINES.$AT");
    int handle = -1;
    std::size_t put = 0;
    ASSERT_EQ(disk.open("/A/F.$AT", open_how::replace, 0644, handle), failure::none);
    ASSERT_EQ(disk.write(handle, "new", 3, put), failure::none);
    disk.close(handle);
    EXPECT_EQ(disk.rename("/A/F.$AT", "/A/F.DAT"), failure::access_denied);
    EXPECT_EQ(disk.file("/A/F.DAT"), "old");
    ASSERT_EQ(disk.remove("/B/G.DAT"), failure::none);
    ASSERT_EQ(disk.sync_directory("/A"), failure::none);
    std::set<tree> seen;
    disk.for_each_power_cut_disk([&](memory_platform& state) {
        EXPECT_TRUE(state.dos);
        seen.insert(state.files());
    });
    // The bytes of F.$AT were never flushed; the remove in /B is durable.
    EXPECT_EQ(seen, (std::set<tree>{{{"/A/F.DAT", "old"}, {"/A/F.$AT", ""}}, {{"/A/F.DAT", "old"}, {"/A/F.$AT", "new"}}}));
}

// Files with owners: a run as the superuser gives the new files the old
// ones' owner and group; a run as a user who may not leaves them the user's,
// the change told once the rename is done. On DOS's ways the same: the
// remove and the rename in steps change nothing in this.
TEST(failure_loop, a_rewrite_keeps_the_owner_where_the_run_may)
{
    static std::vector<owner_change> told;
    tell_owner_changes_to([](const owner_change& change) { told.push_back(change); });
    for (bool dos : {false, true})
        for (bool superuser : {true, false}) {
            SCOPED_TRACE(std::string(dos ? "DOS, " : "") + (superuser ? "the superuser" : "a user"));
            told.clear();
            memory_platform disk;
            disk.dos = dos;
            disk.owners = true;
            disk.user = disk.user_group = 1000;
            disk.superuser = superuser;
            lay_out_board(disk);
            disk.put_file(misc + "/DUVINER.ASW", rolling_answers("BY A CALLER"));
            for (const char* name : {"/LINES.DAT", "/DUVINER.ASW"}) {
                disk.find(misc + name)->owner = 2000;
                disk.find(misc + name)->group = 3000;
            }
            ASSERT_EQ(run_in_memory(disk, run_duviner).status, 0) << disk.standard_output;
            for (const char* name : {"/LINES.DAT", "/DUVINER.ASW"}) {
                SCOPED_TRACE(name);
                EXPECT_EQ(disk.find(misc + name)->owner, superuser ? 2000u : 1000u);
                EXPECT_EQ(disk.find(misc + name)->group, superuser ? 3000u : 1000u);
            }
            ASSERT_EQ(told.size(), superuser ? 0u : 2u);
            for (const owner_change& change : told)
                EXPECT_EQ(std::vector<unsigned>({change.old_owner, change.old_group, change.new_owner, change.new_group}),
                          std::vector<unsigned>({2000, 3000, 1000, 1000}));
        }
    tell_owner_changes_to(nullptr);
}

// The disk beneath the loop: a power cut keeps what was synced, and any of
// what was not, in its order; more than twelve pending are tried none, one
// at a time and all.
TEST(failure_loop, a_power_cut_keeps_what_was_synced_and_any_of_the_rest)
{
    memory_platform disk;
    disk.make_directory("/A");
    disk.put_file("/A/F", "old");
    disk.link("/A/F", "/A/G");
    file_status st;
    ASSERT_EQ(disk.status("/A/G", true, st), failure::none);
    EXPECT_EQ(st.links, 2u);
    int handle = -1;
    std::size_t put = 0;
    ASSERT_EQ(disk.open("/A/N", open_how::replace, 0644, handle), failure::none);
    ASSERT_EQ(disk.write(handle, "new", 3, put), failure::none);
    ASSERT_EQ(disk.sync(handle), failure::none);
    disk.close(handle);
    ASSERT_EQ(disk.rename("/A/N", "/A/F"), failure::none);
    ASSERT_EQ(disk.status("/A/G", true, st), failure::none);
    EXPECT_EQ(st.links, 1u);

    auto states = [&] {
        std::set<tree> seen;
        long visits = 0;
        disk.for_each_power_cut_disk([&](memory_platform& state) {
            seen.insert(state.files());
            ++visits;
        });
        return std::pair{seen, visits};
    };
    // The create of N and the rename are pending: a rename of a name that
    // was never made is skipped.
    const tree before = {{"/A/F", "old"}, {"/A/G", "old"}};
    const tree created = {{"/A/F", "old"}, {"/A/G", "old"}, {"/A/N", "new"}};
    const tree renamed = {{"/A/F", "new"}, {"/A/G", "old"}};
    EXPECT_EQ(states(), std::pair(std::set<tree>{before, created, renamed}, 4L));
    ASSERT_EQ(disk.sync_directory("/A"), failure::none);
    EXPECT_EQ(states(), std::pair(std::set<tree>{renamed}, 1L));

    ASSERT_EQ(disk.open("/A/W", open_how::replace, 0644, handle), failure::none);
    for (char byte = 'a'; byte < 'a' + 13; ++byte)
        disk.write(handle, &byte, 1, put);
    EXPECT_EQ(disk.on_disk.pending.size(), 14u);
    EXPECT_EQ(states().second, 16L);
}

TEST(failure_loop, clean_runs_do_their_work)
{
    for (const scenario& plan : scenarios()) {
        SCOPED_TRACE(plan.name);
        memory_platform disk;
        lay_out(disk, plan);
        run_outcome ran = run_in_memory(disk, plan.run);
        ASSERT_EQ(ran.status, 0) << disk.standard_output;
        std::string name = plan.name;
        if (name.find("confirmed") != std::string::npos && name.find("DUVBBS") == std::string::npos) {
            std::string list = disk.file(misc + (name.find("DUVFILE") == 0 ? "/FILES.DAT" : "/LINES.DAT"));
            EXPECT_NE(list.find("hello to everybody"), std::string::npos);
        }
        if (name.find("install") != std::string::npos) {
            EXPECT_NE(disk.file(menu + "/AUTO.MNU").find("S25"), std::string::npos);
        }
        if (name.find("DUVBBS") == 0) {
            EXPECT_NE(disk.file(misc + "/DUVBBS.ASC").find("THE BOARD WITH A NAME"), std::string::npos);
        }
        EXPECT_EQ(disk.current, misc);
    }
}

}  // namespace
