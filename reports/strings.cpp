// The reports' texts, added to the string table when the library loads.
#include "platform/base/string_table.h"

namespace {

// Rows stand in rising id order. %1 marks the place of the characters being complained about. The
// ZEL dialog tests expect the words of 21968, 21974 and 21975 letter for letter, spelling and line
// breaks included, so a change to those rows needs the same change there.
const StringTableEntry kRows[] = {
    {21956, "No logger files in instrument!"},
    {21957, "I.C.T. Reports"},
    {21964, "The pdf file cannot hold these characters of the technician's name: %1.\n"
            "Replace them and try again."},
    {21967, "All branches must have different numbers!\n Check..."},
    {21968, "All test points must have different loggers!\n Check..."},
    {21969, "All loggers must be built on the same plan!\n Check..."},
    {21970, "No program in selected loggers!\n Check..."},
    {21971, "ERROR extracting data from loggers!"},
    {21972, "No TV program in selected Plan!\n Check..."},
    {21973, "No SAT program in selected Plan!\n Check..."},
    {21974, "Antennas+Branches number too big!\nInsuffucient loggers!"},
    {21975, "No logger selected!"},
    {21976, "xml and pdf files generated correctly!"},
    {21977, "ERROR during xml file generation!\n Check loggers matching."},
    {21978, "ERROR during pdf file generation!\n Check if file is already open."},
    {21979, "Nothing to report: the IF simulator step lists analogue satellite channels only, and the "
            "loggers hold none.\n Check..."},
    {21980, "The xml and pdf files cannot hold these characters of the observations: %1.\n"
            "Replace them and press Next again."},
    {22051, "Loggers Group Selection"},
    {22181, "For acquire and view Instrument Statistics, the Instrument must be connected."},
    {22182, "No Instrument Statistics are available for this Instrument."},
};

// A namespace-scope object: its constructor does the registering, so nothing has to call this
// file. It refers to kRows, which must therefore be defined above it.
const CStringTableRegistrar kRegistrar(kRows);

}  // namespace
