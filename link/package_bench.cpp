// Peak memory of opening a huge firmware file for an upgrade: a sparse ".vrn" of the size given
// (1 GiB unless told otherwise) whose header names the ZK4J is handed to the root's package
// reader, as the upgrade command hands it. Run under /usr/bin/time -v and read "Maximum resident
// set size"; the program prints the message the user was shown (the tests run it once on a small
// file, so that it keeps working):
//   /usr/bin/time -v <build folder>/link/kavlo_link_package_bench [bytes]
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/upgrade_work_folder.h"
#include "testing/scripted_messagebox.h"

namespace {

// The ZK4J's layout: a processor image of 0x40000 bytes and the external one from 0x260000.
class CBenchMeter : public CInstrument {
public:
    CBenchMeter() {
        m_nModelCode = 6;
        m_wFlashPageSize = 128;
        m_dwInternalFlashSize = 0x40000;
        m_dwExternalFlashStart = 0x260000;
        m_dwExternalFlashEnd = 0x280000;
    }
    int SendHomeKey() override { return 1; }
    int SendKey(BYTE) override { return 1; }
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        return nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const unsigned long long size = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 1ull << 30;
    char folder[] = "/tmp/kavlo_package_bench_XXXXXX";
    if (!::mkdtemp(folder)) return 2;
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    const std::string path = std::string(folder) + "/huge.vrn";
    std::ofstream(path, std::ios::binary) << "ZK4J    \r\nSECOND  \r\n1.05\r\n0x260000\r\n2B\r\n";
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) return 2;

    CAppState app;
    CScriptedMessageBox boxes;
    CBenchMeter meter;
    CUpgradeWorkScope work;
    const int result = meter.ExtractFirmwarePackage(path.c_str(), 1);
    std::printf("file %llu bytes, result %d\n", size, result);
    for (const CString& text : boxes.Texts()) std::printf("message: %s\n", text.GetString());
    ::unlink(path.c_str());
    ::rmdir(folder);
    return 0;
}
