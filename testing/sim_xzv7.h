// The XZV7 satellite meter (model 4), written from the instrument's side: packets both ways
// (02, the payload with 02, 03 and C0 escaped by C0, the XOR of the payload escaped the same
// way, 03). The frames of the log are the program's payloads, without checksum.
//
//   'p' / 'q'        't' and presentation text 1 / 2
//   'u'              the version answer ('v', major digit, separator, two minor digits)
//   60               'a' and the list's count (or the count the test announces)
//   'b'              'c' and the first entry's 12 wire bytes (entry 0 even of an empty list)
//   04               'c' and the next entry; after the last one it is the closing 04 and gets
//                    no answer
//   'd' count, 'e' entry, 'r' 12 characters, 's' 16 characters
//                    stored, answered with the acknowledgement packet (06, or 04 06 when asked)
//   'A' ...          taken, never answered;  05 (the program's failure note) counted, not answered
// Any other payload, a packet with a wrong checksum, a bad escape, or bytes outside packets are
// logged as errors.
//
// Wire entry: frequency, LNB frequency, symbol rate (2 bytes each, high first), polarization,
// FEC, position (2), the entry number (1 up), standard.
//
// Faults of the next answer packets: a wrong checksum, a bad escape, a second 02 inside, each
// followed at once by the packet as it should be; bytes around the packet; the silence of the
// n-th frame of one command (and CSimDevice's SilenceNext).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_device.h"

constexpr size_t kXzv7EntrySize = 12;

// One entry in the wire layout (number byte 0).
SimBytes SimXzv7Entry(WORD frequency, WORD lnb, WORD symbolRate, BYTE polarization, BYTE fec, WORD position,
                      BYTE standard);
// The packet of a payload, as the instrument frames it.
SimBytes SimXzv7Packet(const SimBytes& payload);

struct CSimXzv7Identity {
    SimBytes versionAnswer = {'v', '1', '.', '2', '3'};
    std::string mask1 = "KAVLO SAT   ";
    std::string mask2 = "PRESENTATION TXT";
};

class CSimXzv7 : public CSimDevice {
public:
    enum class Fault { WrongChecksum, BadEscape, SecondStart, BytesAround };

    explicit CSimXzv7(CSimXzv7Identity identity = {});
    ~CSimXzv7() override;

    // ---- the instrument ----
    void SetIdentity(CSimXzv7Identity identity);
    // The list, wire entries of 12 bytes.
    void SetList(std::vector<SimBytes> entries);
    std::vector<SimBytes> List() const;
    // The 60 answer announces this count whatever the list holds.
    void AnnounceCount(BYTE count);
    // Acknowledgements start with 04 (as while a list is written).
    void AckWithContinue(bool on);

    // What the program did: the count of the last 'd', the texts of 'r' and 's', how many closing
    // 04 and how many 05 came.
    int WrittenCount() const;
    std::string WrittenMask1() const;
    std::string WrittenMask2() const;
    int Closings() const;
    int FailureNotes() const;

    // ---- faults ----
    void FaultNext(Fault fault, int answers = 1);
    // The n-th frame (1 = the next) of this command from now gets no answer.
    void SilenceNthOf(BYTE command, int nth);

private:
    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;
    void OnVerify() override;
    std::optional<SimBytes> Reply(const SimBytes& frame);
    SimBytes Ack() const;
    SimAnswer Shaped(const SimBytes& payload);

    CSimXzv7Identity m_identity;
    std::vector<SimBytes> m_list;
    std::optional<BYTE> m_announced;
    bool m_ackWithContinue = false;
    size_t m_readIndex = 0;
    int m_writtenCount = -1;
    std::string m_writtenMask1;
    std::string m_writtenMask2;
    int m_closings = 0;
    int m_failureNotes = 0;

    Fault m_fault = Fault::WrongChecksum;
    int m_faults = 0;
    std::map<BYTE, int> m_silentNth;  // command -> frames of it still to come before the silent one

    // The packet coming in.
    enum class In { Idle, Payload, Escaped };
    In m_in = In::Idle;
    SimBytes m_partial;
};
