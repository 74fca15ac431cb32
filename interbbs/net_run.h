// `duv net`: the import and the export of one board, in its MISC directory
// (the current directory), by its DUVNET.INI.
//
// An import takes in what arrived in the two areas' message bases since
// the last import; an export posts what is new on the board's lists as one
// packet into the tosser's inbound. Both run under duv's lock, DUVNET.LCK,
// and in an order that a cut anywhere cannot turn into a lost or doubled
// entry:
// - an import first records in DUVNET.DAT what it is about to add and the
//   new place (a pending import), then changes the lists, then marks the
//   import done; a run that finds a pending import finishes it first,
//   adding only what is not in its list already;
// - an export first reserves its MSGIDs in DUVNET.DAT, then leaves the
//   packet, then marks the entries sent; a cut re-sends at most the same
//   messages with the same MSGIDs, which every importer drops.
//
// A failure of duv's own is a net_failure; a list that cannot be written
// stops through the runtime, as the programs do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "net_progress.h"
#include "packet.h"
#include "settings.h"

// Reads DUVNET.INI in the current directory; a failure names it.
net_settings read_settings();

struct net_clock {
    std::uint32_t seconds = 0;  // since 1970, for MSGID serials and packet names
    packet_time local;          // for the packet's dates
};

struct net_counts {
    int oneliners = 0, boards = 0;
    std::map<std::string, int> skipped;  // by reason, "no Author line"
    std::map<std::string, int> not_sent;
    bool first_export = false;           // entries marked sent without posting
    int marked = 0;
    std::string packet;                  // the packet's name, "" for none
};

// "2 one-liners and 1 board taken in; 1 skipped: no Author line"
std::string import_summary(const net_counts& counts);
// "1 one-liner and 0 boards sent; 1 not sent: no phone or telnet address"
std::string export_summary(const net_counts& counts);

// `now_at` is told each file in turn, and each change made, for the words of a stop.
net_counts net_import(const net_settings& settings, const net_progress& now_at);
net_counts net_export(const net_settings& settings, bool all, const net_clock& clock,
                      const net_progress& now_at);
