/*
 * Answers the line's fixed capability queries with constants, releases the held block on
 * destruction, and passes the item walk straight on to the refresh of folder file numbers.
 */
#include "instruments/earlier/zk4j_instrument.h"

#include "plan/item_walk.h"

namespace {
constexpr WORD kNoParameter = 0xFFFF;  // -1: the line has no parameters to read
}  // namespace

CInstrument_ZK4J::~CInstrument_ZK4J() { FreeHeldBlock(); }

int CInstrument_ZK4J::GetMaxMemories() { return CModelAnswers::kMaxMemories; }
WORD CInstrument_ZK4J::ReadParameter(WORD) { return kNoParameter; }
BYTE CInstrument_ZK4J::HasScreenCapture() { return TRUE; }
BOOL CInstrument_ZK4J::CanWriteMemory() { return TRUE; }

void CInstrument_ZK4J::ForEachItem(CDirectoryNodeInfo* info) { RefreshFolderFileNumbers(info); }
