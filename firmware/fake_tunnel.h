// A module tunnel played by a test: every call is logged with the clock's time, and a board
// model answers it (or stays silent). An exchange takes kExchangeMs of the clock; one that the
// board leaves unanswered takes its whole wait plus the instrument's 100 ms.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "firmware/module_tunnel.h"
#include "platform/io/clock.h"

class CFakeTunnel : public CModuleTunnel {
public:
    using Bytes = std::vector<BYTE>;
    static constexpr DWORD kExchangeMs = 20;
    static constexpr BYTE kInstrumentStatus = 0x00;

    enum class Kind { Send, Receive, Transact };
    struct Call {
        Kind kind;
        WORD command = 0;  // Transact
        WORD frameLength = 0;
        Bytes data;        // Send, Transact
        WORD timeoutMs = 0;
        BYTE count = 0;    // Receive, Transact
        uint64_t atMs = 0;
    };
    // The board's bytes for a call (at least `count` of them make an answer), or none.
    using Board = std::function<std::optional<Bytes>(const Call&)>;

    explicit CFakeTunnel(Board board) : m_board(std::move(board)) {}

    int ModuleSend(const BYTE* data, BYTE length, WORD frameLength) override {
        Call call{Kind::Send, 0, frameLength, Bytes(data, data + length), 0, 0, GetClock().NowMs()};
        m_calls.push_back(call);
        GetClock().SleepMs(kExchangeMs);
        m_board(call);
        return 1;
    }
    BYTE ModuleReceive(WORD timeoutMs, WORD frameLength, BYTE count, CString& answer) override {
        return Answer(Call{Kind::Receive, 0, frameLength, {}, timeoutMs, count, GetClock().NowMs()}, answer);
    }
    BYTE ModuleTransact(WORD command, WORD frameLength, const BYTE* data, WORD length, WORD timeoutMs, BYTE count,
                        CString& answer) override {
        return Answer(Call{Kind::Transact, command, frameLength, Bytes(data, data + length), timeoutMs, count,
                           GetClock().NowMs()},
                      answer);
    }
    CUpgradeProgressDlg* UpgradeProgress() override { return m_progress; }

    void SetProgress(CUpgradeProgressDlg* progress) { m_progress = progress; }
    const std::vector<Call>& Calls() const { return m_calls; }

private:
    BYTE Answer(const Call& call, CString& answer) {
        m_calls.push_back(call);
        const std::optional<Bytes> bytes = m_board(call);
        if (!bytes || bytes->size() < call.count) {
            GetClock().SleepMs(call.timeoutMs + 100u);
            return kModuleNoAnswer;
        }
        GetClock().SleepMs(kExchangeMs);
        std::string text(1, static_cast<char>(kInstrumentStatus));
        text.append(bytes->begin(), bytes->begin() + call.count);
        answer = CString(text);
        return text.size() > 1 && static_cast<BYTE>(text[0]) == 0xFF && static_cast<BYTE>(text[1]) == 0xFF
                   ? kModuleAllOnes
                   : kModuleAnswered;
    }

    Board m_board;
    CUpgradeProgressDlg* m_progress = nullptr;
    std::vector<Call> m_calls;
};
