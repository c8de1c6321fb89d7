// Storing and loading an archive of 100,000 small objects (two classes, so every object after
// the first two is written with a class reference). The tests run each benchmark once
// (--benchmark_min_time=0.000001), so that it keeps building and working.
#include <benchmark/benchmark.h>

#include "platform/base/archive_samples.h"
#include "platform/base/file.h"

namespace {

constexpr int kObjects = 100000;

void Fill(CObArray& list) {
    for (int i = 0; i < kObjects; ++i) {
        if (i % 2) list.Add(new CSampleA(static_cast<BYTE>(i)));
        else list.Add(new CSampleB(static_cast<WORD>(i)));
    }
}

std::vector<BYTE> StoreList(CObArray& list) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    list.Serialize(ar);
    ar.Close();
    return file.Detach();
}

void BM_StoreSmallObjects(benchmark::State& state) {
    CObArray list;
    Fill(list);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<BYTE> data = StoreList(list);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    DeleteAll(list);
}
BENCHMARK(BM_StoreSmallObjects)->Unit(benchmark::kMillisecond);

void BM_LoadSmallObjects(benchmark::State& state) {
    CObArray list;
    Fill(list);
    const std::vector<BYTE> data = StoreList(list);
    DeleteAll(list);
    for (auto _ : state) {
        CMemFile file(data.data(), data.size());
        CArchive ar(&file, CArchive::load);
        CObArray back;
        back.Serialize(ar);
        benchmark::DoNotOptimize(back.GetData());
        DeleteAll(back);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LoadSmallObjects)->Unit(benchmark::kMillisecond);

}  // namespace
