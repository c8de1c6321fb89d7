// Opening and saving a memory plan of about 30 MB (30 folders of 250 channel plans of 4 KB),
// next to reading and writing the same bytes with plain file calls. Afterwards one opening and
// saving runs again in a fresh process of its own, whose peak memory is printed beside the
// size of the file. Build it in a Release build with the tests (see the README).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "testing/fake_instrument.h"

namespace {

constexpr int kFolders = 30;
constexpr int kPlansPerFolder = 250;
constexpr WORD kEntriesPerPlan = 200;  // 20 bytes each
constexpr int kModel = 42;
constexpr int kPlanType = 13;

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
    CFakeChannelRecord::UseFor(kPlanType);
    CRuntimeClass::Register(GetChannelClass(kPlanType));
}

void WriteGeneratedPlan() {
    CMemoryDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_Root.MakeDirectory("Instrument Files");
    std::mt19937 random(1);
    std::vector<BYTE> entry(20);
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
            auto* propriety = new CPropriety;
            propriety->SetName(Numbered("PLAN %03d", p));
            propriety->SetFileNumber(static_cast<BYTE>(p));
            propriety->SetCount(kEntriesPerPlan);
            propriety->SetCapacity(kEntriesPerPlan);
            plan->SetPropriety(propriety);
            plan->SetCount(kEntriesPerPlan);
            for (WORD e = 0; e < kEntriesPerPlan; ++e) {
                for (BYTE& b : entry) b = static_cast<BYTE>(random());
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

// The same bytes read into memory and written to a new file with the system's calls, synced to
// the disk as a save is.
void BM_PlainReadAndWrite(benchmark::State& state) {
    const size_t size = std::filesystem::file_size(PlanPath());
    for (auto _ : state) {
        std::vector<BYTE> bytes(size);
        int in = ::open(PlanPath().c_str(), O_RDONLY);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::read(in, bytes.data() + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        ::close(in);
        int out = ::open(CopyPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (done = 0; done < size;) {
            ssize_t n = ::write(out, bytes.data() + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        ::fsync(out);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * size));
}
BENCHMARK(BM_PlainReadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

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

int main(int argc, char** argv) {
    CAppState app;
    if (argc == 3 && std::strcmp(argv[1], "--open-save") == 0) {
        g_folder = argv[2];
        SetUpProgram(app);
        const long startKb = PeakKb();
        OpenAndSave();
        std::printf("%ld %ld\n", startKb, PeakKb());
        return 0;
    }
    char pattern[] = "/tmp/kavlo_bench_XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_folder = pattern;
    SetUpProgram(app);
    WriteGeneratedPlan();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double fileMb = static_cast<double>(std::filesystem::file_size(PlanPath())) / (1024.0 * 1024.0);
    long startKb = 0, peakKb = 0;
    if (!ChildPeaks(argv[0], "--open-save", startKb, peakKb)) return 1;
    const double addedMb = static_cast<double>(peakKb - startKb) / 1024.0;
    std::printf("file %.1f MB; opening and saving it in a fresh process: peak %.1f MB, %.1f MB above the %.1f MB "
                "of the started program = %.2f x the file\n",
                fileMb, peakKb / 1024.0, addedMb, startKb / 1024.0, addedMb / fileMb);
    std::filesystem::remove_all(g_folder);
    return 0;
}
