// Shared by the tests of records that store a count of fixed places: a stored count past the
// places is a damaged file, a count at the limit loads.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/exceptions.h"
#include "testing/archive_bytes.h"

// stored: a record's stored form whose count word (little-endian) starts at countAt.
template <class Record>
void ExpectStoredCountLimit(std::vector<BYTE> stored, size_t countAt, BYTE limit) {
    ASSERT_LT(countAt + 1, stored.size());
    stored[countAt] = static_cast<BYTE>(limit + 1);
    stored[countAt + 1] = 0;
    Record damaged;
    EXPECT_THROW(Load(damaged, stored), CArchiveException);
    stored[countAt] = limit;
    Record loaded;
    EXPECT_NO_THROW(Load(loaded, stored));
    EXPECT_EQ(loaded.GetCount(), limit);
}
