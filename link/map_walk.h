// Reading the upgrade's work maps ("Program.map", "Prog_ext.map" in its work folder) page
// by page, for the root's page senders and the families that stream the pages their own way.
#pragma once

#include <functional>

#include "platform/base/collections.h"
#include "platform/base/types.h"

// One page of a map line: its address, its frame ('P', the address high byte first, the page
// from byte 5 on, page + 5 zeros) and whether every data byte is 0xFF.
struct MapPage {
    DWORD address = 0;
    CByteArray frame;
    bool blank = true;
};

constexpr size_t kMapPageDataAt = 5;

// Ended: the "X" line was reached. Stopped: send or opened said stop. Failed: the map could not
// be opened or a page line was damaged (said). Unended: the map ended without its "X" line.
enum class MapWalk { Ended, Stopped, Failed, Unended };

// Reads the map from the upgrade's work folder: each "P" line goes to send, which answers whether
// the run goes on; an "X" line ends it; other lines are skipped. A map that cannot be opened
// shows its message; a damaged page line is reported the same way. opened, when given, runs
// once the map is open and before its first line: false stops the run there.
MapWalk WalkMap(const char* mapName, UINT openErrorId, WORD pageSize, const std::function<bool(MapPage&)>& send,
                const std::function<void()>& atEnd, const std::function<bool()>& opened = {});
