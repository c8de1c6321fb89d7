// How the text satellite database's reading grows with its input (the tests run each case once at a
// small size, so that it keeps working): one case a run, so that the peak memory printed is that
// case's.
//
//   kavlo_text_database_bench alternating LINES   a transponder list whose lines alternate
//                                                 between two positions: opened and scanned
//                                                 (refused at the 201st plan)
//   kavlo_text_database_bench blocks LINES        as many lines over 150 satellites, each a run
//                                                 of lines: opened, scanned and every satellite's
//                                                 rows counted
//   kavlo_text_database_bench satdata BYTES       a satellite data file with one line of about
//                                                 that many bytes of UTF-8 degree signs in a
//                                                 Windows-1252 file: opened
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/text_database_harness.h"

namespace {

const char kSatelliteData[] = "1,19.2\xB0" "E,ASTRA 19.2E,CCIR,Loc.Osc.: 9750 - 10600\r\n";

std::string Transponder(int position, int line) {
    return "Sat," + std::to_string(position) + ".0\xB0" "E," + std::to_string(line) + "," +
           std::to_string(10700 + line % 2000) + ",V,DVB-S,QPSK,27500,3/4,,x\r\n";
}

// Sat_data naming every position 0.0°E .. 149.0°E.
std::string SatelliteData(int positions) {
    std::string data;
    for (int p = 0; p < positions; ++p)
        data += std::to_string(p) + "," + std::to_string(p) + ".0\xB0" "E,SAT " + std::to_string(p) +
                ",CCIR,Loc.Osc.: 9750 - 10600\r\n";
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kavlo_text_database_bench alternating|blocks LINES | satdata BYTES\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    const long size = std::strtol(argv[2], nullptr, 10);
    CTextDatabaseHarness harness;
    std::string list;
    std::string data;
    if (kind == "alternating") {
        for (int line = 0; line < size; ++line) list += Transponder(line % 2, line);
        data = SatelliteData(2);
    } else if (kind == "blocks") {
        constexpr int kSatellites = 150;
        for (int line = 0; line < size; ++line) list += Transponder(static_cast<int>(line * kSatellites / size), line);
        data = SatelliteData(kSatellites);
    } else if (kind == "satdata") {
        list = Transponder(19, 1);
        data = std::string(kSatelliteData) + "2,13.0\xB0" "E,\xE9";
        while (static_cast<long>(data.size()) < size) data += "\xC2\xB0";
        data += ",CCIR,Loc.Osc.:\r\n";
    } else {
        std::fputs("unknown case\n", stderr);
        return 2;
    }
    harness.Write(list, data);
    const auto start = std::chrono::steady_clock::now();
    CTextDatabaseHarness::CDatabase database;
    harness.Prepare(database);
    int tv = 0, manual = 0, satellites = 0, rows = 0;
    const bool opened = database.OpenDatabase(TRUE);
    const bool scanned = opened && kind != "satdata" && database.ScanDatabase(tv, manual, satellites);
    for (int plan = tv + manual + 1; scanned && plan <= tv + manual + satellites; ++plan)
        rows += database.GetRowCount(plan, 1);
    database.CloseDatabase(FALSE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %ld: opened %d, scanned %d, plans %d, rows %d: %.3f s, peak %.1f MiB\n", kind.c_str(), size,
                opened, scanned, tv + manual + satellites, rows, seconds, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
