// The texts of the boot-mode upgrade sequence and its page senders, added to the string table
// when the library loads.
#include "platform/base/string_table.h"

namespace {

// Pairs numeric ids with the texts shown for them and hands the whole array to a registrar object,
// whose construction at load time is the only code that runs here. Code elsewhere refers to a text
// by its number, so an id must keep its meaning when rows are added or reworded. A \n inside a
// text is a line break in the message.
const StringTableEntry kRows[] = {
    {21751, "External Flash Erasing Failure!\nReply Action"},
    {21753, "Command Micro Flash Programming Failure!\nProgramming Flash is aborted"},
    {21754, "Micro Flash Upgrading Failure!\nProgramming Flash is aborted"},
    {21755, "Command Micro Flash Verifing Failure!\nProgramming Flash is aborted"},
    {21757, "External Flash Upgrading Failure!\nProgramming Flash is aborted"},
    {21758, "External Flash Verify Failure!\nProgramming Flash is aborted"},
    {21759, "Micro Flash Verify Failure!\nProgramming Flash is aborted"},
    {21760, "Micro Flash Erasing Failure!\nProgramming Flash is aborted"},
    {21761, "Programming Flash is aborted !\nVerify Instrument Connection"},
    {21762, "ERR:BDR0 Instrument Synchronization Failure!\nProgramming Flash is aborted"},
    {21763, "ERR:BDR1 Micro Synchronization Failure!\nProgramming Flash is aborted"},
    {21791, "Micro flash erase failure"},
    {21807, "Upgrade Firmware"},
    {21809, "Erasing External flash"},
    {21810, "Programming Micro Flash"},
    {21811, "Verifing Micro Flash"},
    {21812, "Programming External flash"},
    {21813, "Verifing External Flash"},
    {21814, "Erasing Micro Flash"},
    {21815, "Verifing Source File"},
    {21925, "Cable Modem Flash Upgrading Failure!\nProgramming Flash is aborted"},
};

// Has to stay below kRows, which it takes as its argument. The unnamed namespace lets the other
// string files use the same two names.
const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
