// Opening and saving a memory plan of about 32 MB of the program's own custom lists (28 folders
// of 250 lists of 200 programmes, record class CChannel_Custom), next to reading and writing the
// same bytes with plain file calls and syncing them as a save does. Afterwards one opening and
// saving runs again in a fresh process of its own, whose peak memory is printed beside the size
// of the file, with a table of the figures. Build it in a Release build with the tests (see the
// README).
//
//   kavlo_plan_memory_bench [benchmark options]   the benchmarks and the table
//   kavlo_plan_memory_bench --smoke               all of it once, on the smallest plan (the tests'
//                                                 run, so that it keeps working)
//   kavlo_plan_memory_bench --open FILE           opens a ".mem" or ".chn" file and says whether
//                                                 it opened (for /usr/bin/time -v)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "plan/program_doc.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "testing/fake_instrument.h"

namespace {

// The plan's size; --smoke makes it one folder of two lists of two programmes.
int kFolders = 28;
int kPlansPerFolder = 250;
WORD kEntriesPerPlan = 200;
constexpr int kModel = 42;
constexpr int kPlanType = 13;  // the custom lists (CChannel_Custom), 28-byte programmes
constexpr size_t kProgrammeBytes = 28;

std::string g_folder;

CString Numbered(const char* format, int n) {
    CString text;
    text.Format(format, n);
    return text;
}

std::string PlanPath() { return g_folder + "/plan.mem"; }
std::string CopyPath() { return g_folder + "/copy.mem"; }

// The program's surroundings without a window: a model that keeps the loaded tree, message
// boxes on the error output (there should be none), a profile of its own.
void SetUpProgram(CAppState& app) {
    (void)app;  // made current by its construction
    SetMessageBoxHandler([](const CString& text, const CString&, UINT) {
        std::fprintf(stderr, "%s\n", text.GetString());
        return IDOK;
    });
    CProfile::SetPath((g_folder + "/profile.ini").c_str());
    SetMemoryDocInstrumentCreator([](CAppState& state, int modelCode) -> BOOL {
        delete state.m_pInstrument;
        state.m_pInstrument = new CFakeInstrument(modelCode);
        state.m_nModelCode = modelCode;
        return TRUE;
    });
    if (GetChannelClass(kPlanType) == nullptr) std::abort();  // the record library is linked
}

// A programme as the edit dialog leaves it: standard code, channel, frequency (kHz), local
// oscillator, parameter, option, DiSEqC and a name of 9 characters.
void FillProgramme(std::vector<BYTE>& programme, int plan, int entry, std::mt19937& random) {
    std::fill(programme.begin(), programme.end(), 0);
    programme[0] = static_cast<BYTE>(random() % 20);
    const DWORD channel = static_cast<DWORD>(21 + entry % 49);
    const DWORD frequency = 474000 + 8000 * (channel - 21);
    std::memcpy(&programme[1], &channel, 4);
    std::memcpy(&programme[8], &frequency, 4);
    programme[14] = static_cast<BYTE>(random() % 5);
    programme[16] = static_cast<BYTE>(random() % 6);
    char name[24];  // the nine characters stored, with room for any number the format is given
    std::snprintf(name, sizeof name, "P%03d-%04d", plan % 1000, entry % 10000);
    std::memcpy(&programme[18], name, 9);
}

void WriteGeneratedPlan() {
    CMemoryDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_Root.MakeDirectory("Instrument Files");
    std::mt19937 random(1);
    std::vector<BYTE> entry(kProgrammeBytes);
    for (int f = 0; f < kFolders; ++f) {
        auto* folder = new CDirectory(Numbered("Folder %d", f));
        auto* properties = new CPropriety_Directory;
        properties->SetName(Numbered("Instrument Files\\Folder %d", f));
        properties->SetPositions(static_cast<BYTE>(kPlansPerFolder));
        properties->SetCapacity(kEntriesPerPlan);
        folder->SetProperties(properties);
        doc.m_Root.AddChild(folder->GetName(), folder);
        for (int p = 0; p < kPlansPerFolder; ++p) {
            CProgram* plan = CreateChannelRecord(kPlanType);
            auto* propriety = new CPropriety_Custom;
            propriety->SetName(Numbered("PLAN %03d", p));
            propriety->SetFileNumber(static_cast<BYTE>(p));
            propriety->SetCount(kEntriesPerPlan);
            propriety->SetCapacity(kEntriesPerPlan);
            plan->SetPropriety(propriety);
            plan->SetCount(kEntriesPerPlan);
            for (WORD e = 0; e < kEntriesPerPlan; ++e) {
                FillProgramme(entry, f * kPlansPerFolder + p, e, random);
                plan->SetRecord(e, entry.data());
            }
            folder->InsertChild(propriety->GetName(), plan);
        }
    }
    doc.m_nModelCode = kModel;
    doc.m_strModelName = "BENCH";
    if (!doc.OnSaveDocument(PlanPath().c_str())) std::abort();
}

void OpenAndSave() {
    CMemoryDoc doc;
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(PlanPath().c_str()) || !doc.OnSaveDocument(CopyPath().c_str())) std::abort();
    doc.OnCloseDocument();  // the next memory file may open
}

void BM_OpenAndSaveMemoryPlan(benchmark::State& state) {
    for (auto _ : state) OpenAndSave();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * std::filesystem::file_size(PlanPath())));
}
BENCHMARK(BM_OpenAndSaveMemoryPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMemoryPlan(benchmark::State& state) {
    for (auto _ : state) {
        CMemoryDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (!doc.OnOpenDocument(PlanPath().c_str())) std::abort();
        doc.OnCloseDocument();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(PlanPath())));
}
BENCHMARK(BM_OpenMemoryPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveMemoryPlan(benchmark::State& state) {
    CMemoryDoc doc;
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(PlanPath().c_str())) std::abort();
    for (auto _ : state)
        if (!doc.OnSaveDocument(CopyPath().c_str())) std::abort();
    doc.OnCloseDocument();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(PlanPath())));
}
BENCHMARK(BM_SaveMemoryPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes read into memory and written to a new file with the system's calls, synced to
// the disk as a save is.
void PlainReadAndWrite() {
    const size_t size = std::filesystem::file_size(PlanPath());
    const std::unique_ptr<BYTE[]> bytes(new BYTE[size]);  // as cp's buffer: not cleared first
    int in = ::open(PlanPath().c_str(), O_RDONLY);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(in, bytes.get() + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(in);
    int out = ::open(CopyPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (done = 0; done < size;) {
        ssize_t n = ::write(out, bytes.get() + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::fsync(out);
    ::close(out);
}

void BM_PlainReadAndWrite(benchmark::State& state) {
    for (auto _ : state) PlainReadAndWrite();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * std::filesystem::file_size(PlanPath())));
}
BENCHMARK(BM_PlainReadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shortest of a few runs of work, in milliseconds: what the machine allows when it is least
// disturbed.
template <class Work>
double BestMs(Work work, int runs = 5) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The peak resident memory of this process so far (VmHWM), in KB.
long PeakKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// What a fresh run of this program reports for the argument: its peak memory (KB) when it
// has started and after it has done its work.
bool ChildPeaks(const char* self, const char* mode, long& startKb, long& peakKb) {
    const std::string command = std::string(self) + " " + mode + " " + g_folder;
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return false;
    const bool read = std::fscanf(child, "%ld %ld", &startKb, &peakKb) == 2;
    return ::pclose(child) == 0 && read;
}

}  // namespace

// Opens a ".mem" file as a memory document or any other file as a channel-plan document, as the
// program would, and says whether it opened.
int OpenOnly(const char* path) {
    const bool memory = std::string_view(path).ends_with(".mem");
    std::unique_ptr<CDocument> doc;
    if (memory) doc = std::make_unique<CMemoryDoc>();
    else doc = std::make_unique<CProgramDoc>();
    doc->m_bAutoDelete = FALSE;
    BOOL opened = FALSE;
    try {
        opened = doc->OnOpenDocument(path);
    } catch (const CException& e) {
        std::printf("refused: %s\n", e.GetErrorMessage().GetString());
    }
    std::printf("%s: %s, peak %.1f MB\n", path, opened ? "opened" : "not opened", PeakKb() / 1024.0);
    return opened ? 0 : 2;
}

int main(int argc, char** argv) {
    CAppState app;
    // The model each opened plan made current (SetUpProgram's creator) is the program's to delete.
    struct InstrumentOwner {
        CAppState& app;
        ~InstrumentOwner() {
            delete app.m_pInstrument;
            app.m_pInstrument = nullptr;
        }
    } owner{app};
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        char pattern[] = "/tmp/kavlo_bench_XXXXXX";
        if (!::mkdtemp(pattern)) return 1;
        g_folder = pattern;
        SetUpProgram(app);
        const int result = OpenOnly(argv[2]);
        std::filesystem::remove_all(g_folder);
        return result;
    }
    if (argc == 3 && std::strcmp(argv[1], "--open-save") == 0) {
        g_folder = argv[2];
        SetUpProgram(app);
        const long startKb = PeakKb();
        OpenAndSave();
        std::printf("%ld %ld\n", startKb, PeakKb());
        return 0;
    }
    // A smoke run (the tests' one, so that the benchmark keeps building and working): the smallest
    // plan, each benchmark once.
    std::vector<char*> args(argv, argv + argc);
    char minTime[] = "--benchmark_min_time=0.000001";
    if (argc == 2 && std::strcmp(argv[1], "--smoke") == 0) {
        kFolders = 1;
        kPlansPerFolder = 2;
        kEntriesPerPlan = 2;
        args[1] = minTime;
    }
    int benchArgc = static_cast<int>(args.size());
    char pattern[] = "/tmp/kavlo_bench_XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_folder = pattern;
    SetUpProgram(app);
    WriteGeneratedPlan();

    benchmark::Initialize(&benchArgc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double fileMb = static_cast<double>(std::filesystem::file_size(PlanPath())) / (1024.0 * 1024.0);
    long startKb = 0, peakKb = 0;
    if (!ChildPeaks(argv[0], "--open-save", startKb, peakKb)) return 1;
    const double addedMb = static_cast<double>(peakKb - startKb) / 1024.0;
    std::printf("file %.1f MB; opening and saving it in a fresh process: peak %.1f MB, %.1f MB above the %.1f MB "
                "of the started program = %.2f x the file\n",
                fileMb, peakKb / 1024.0, addedMb, startKb / 1024.0, addedMb / fileMb);

    // The table: the best of five runs each.
    double openMs = 1e300;
    for (int run = 0; run < 5; ++run) {
        CMemoryDoc opened;
        opened.m_bAutoDelete = FALSE;
        openMs = std::min(openMs, BestMs([&] {
                              if (!opened.OnOpenDocument(PlanPath().c_str())) std::abort();
                          }, 1));
        opened.OnCloseDocument();
    }
    CMemoryDoc doc;
    doc.m_bAutoDelete = FALSE;
    if (!doc.OnOpenDocument(PlanPath().c_str())) std::abort();
    const double saveMs = BestMs([&] {
        if (!doc.OnSaveDocument(CopyPath().c_str())) std::abort();
    });
    doc.OnCloseDocument();
    const double plainMs = BestMs(PlainReadAndWrite);
    std::printf("\n| records | file MB | open ms | save ms | plain read+write+fsync ms | (open+save) / plain | peak MB |\n"
                "|---|---|---|---|---|---|---|\n"
                "| %d CChannel_Custom of %d programmes | %.1f | %.0f | %.0f | %.0f | %.1f | %.1f |\n",
                kFolders * kPlansPerFolder, kEntriesPerPlan, fileMb, openMs, saveMs, plainMs,
                (openMs + saveMs) / plainMs, peakKb / 1024.0);
    std::filesystem::remove_all(g_folder);
    return 0;
}
