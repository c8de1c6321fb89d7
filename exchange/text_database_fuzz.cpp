// libFuzzer targets of the text satellite database, one program for both: started as
// transponder_list_fuzz it reads the input as the user's transponder list beside a fixed
// satellite data file, started as sat_data_fuzz as the satellite data file "Sat_data" beside a
// fixed transponder list. The database opens (or says why not), scans, and answers every getter
// of every satellite and row without a crash, a leak, undefined behaviour or an allocation out
// of proportion.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "exchange/text_database_harness.h"

namespace {

// The entries cover one, two, three and no oscillator values, a western position and a TV plan
// other than CCIR. The literals are split after \xB0 because a hex escape takes in every hex digit
// that follows, and the E would become part of it.
const char kSatelliteData[] =
    "; number, position, name, TV plan, oscillators\r\n"
    "1,19.2\xB0" "E,ASTRA 19.2E,CCIR,Loc.Osc.: 9750 - 10600\r\n"
    "2,13.0\xB0" "E,HOTBIRD 13E,Sheet2,Loc.Osc.:\r\n"
    "3,68.5\xB0" "E,INTELSAT 68E,CCIR,Loc.Osc.: 5150\r\n"
    "4,5\xB0" "W,NO POINT,CCIR,Loc.Osc.: 10750 - 11300 - 9750\r\n";
const char kTransponders[] =
    "Satellite,Position,TP,Freq,Pol,System,Mod,SR,FEC,Audio,Source\r\n"
    "Astra 1KR,19.2\xB0" "E,1,10744,H,DVB-S,QPSK,22000,5/6,,a\r\n"
    "Astra 1L\t19.3\xB0" "E\t5\t11954\tV\tDVB-S2\t8PSK\t27500\t2/3\t\tc\r\n"
    "Hot Bird,13.0\xB0" "E,3,11034,V,PAL,,,,6.50:7.02,j\r\n"
    "Intelsat,68.5\xB0" "E,,3900,R,DSS,QPSK,30000,7/8,,k\r\n"
    "West,5\xB0" "W,?,12500,L,DVB-S2,ACM,12000,1/2,,l\r\n"
    "Mystery,99.0\xB0" "E,1,11000,H,DVB-S,QPSK,27500,3/4,,h\r\n";

// Set once by LLVMFuzzerInitialize, before the first input is run, and not owned here.
CTextDatabaseHarness* g_harness = nullptr;
bool g_satelliteDataFuzzed = false;

void ReadEverything(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Both files are written anew for each input, so nothing carries over from the one before. The
    // length less one leaves out the terminating zero of the fixed text.
    if (g_satelliteDataFuzzed)
        g_harness->Write(std::string_view(kTransponders, sizeof kTransponders - 1), input);
    else
        g_harness->Write(input, std::string_view(kSatelliteData, sizeof kSatelliteData - 1));
    CTextDatabaseHarness::CDatabase database;
    g_harness->Prepare(database);
    // A refused open is a normal outcome for damaged input and ends the run.
    if (!database.OpenDatabase(TRUE)) return;
    int tv = 0, manual = 0, satellites = 0;
    if (database.ScanDatabase(tv, manual, satellites)) {
        database.SelectFirstTvPlan();
        // Takes in something from the getters' answers, so that these count as used; the test on
        // its value at the end keeps the sum itself in use.
        size_t characters = 0;
        // Satellite plans are numbered from 1, after the TV and manual plans: with 2 TV plans, 1
        // manual plan and 3 satellites they are 4 to 6. Rows count from 0.
        for (int plan = tv + manual + 1; plan <= tv + manual + satellites; ++plan) {
            characters += static_cast<size_t>(database.GetPlanName(1, plan).GetLength());
            characters += static_cast<size_t>(database.GetPlanName(2, plan).GetLength());
            const int rows = database.GetRowCount(plan, 1);
            for (int row = 0; row < rows; ++row) {
                characters += static_cast<size_t>(database.GetProgramName(plan, row, TRUE).GetLength());
                characters += static_cast<size_t>(database.GetProgramKind(plan, row).GetLength());
                characters += static_cast<size_t>(database.GetProgramStandard(plan, row, FALSE).GetLength());
                characters += static_cast<size_t>(database.GetProgramStandard(plan, row, TRUE).GetLength());
                characters += static_cast<size_t>(database.GetPolarisationText(plan, row).GetLength());
                characters += database.GetIntermediateFrequency(plan, row, TRUE, FALSE) & 1u;
                characters += database.GetIntermediateFrequency(plan, row, TRUE, TRUE) & 1u;
                characters += database.GetLocalOscillator(plan, row) & 1u;
                characters += database.GetProgramParameter(plan, row) & 1u;
                characters += database.GetModulationIndex(plan, row, 0) + database.GetModulationIndex(plan, row, 1);
                characters += database.GetDiseqcCode(plan, row);
            }
            // Zeroed first, so that the sum below reads defined values even where a getter writes
            // nothing.
            BYTE finder[3] = {0, 0, 0};
            database.GetSatFinderPrograms(plan, finder);
            BYTE sound = 0, audio = 0, standard = 0, position = 0;
            database.FindMatchingTvPlan(plan, sound, audio, standard, position);
            characters += finder[0] + sound;
        }
        if (characters == 1) std::fputc('.', stderr);
    }
    database.CloseDatabase(FALSE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The target is chosen by the file name alone, without its folder. Any other name aborts, so
    // that a renamed program cannot quietly fuzz the wrong file.
    const char* program = *argc > 0 ? (*argv)[0] : "";
    const char* slash = std::strrchr(program, '/');
    const std::string name = slash ? slash + 1 : program;
    if (name == "sat_data_fuzz") {
        g_satelliteDataFuzzed = true;
    } else if (name != "transponder_list_fuzz") {
        std::fputs("start this program as transponder_list_fuzz or sat_data_fuzz\n", stderr);
        std::abort();
    }
    // Static, so that the harness outlives this call and the pointer stays valid for every input
    // that follows.
    static CTextDatabaseHarness harness;
    g_harness = &harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadEverything(data, size);
    return 0;
}
