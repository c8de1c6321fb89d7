// What the instrument families share for the folders of a memory document.
#pragma once

class CDirectoryNodeInfo;

// Finds the folder at the record's path under its node, rebuilds the folder's position table
// and asks each record, in position order, to find its file number again; stops at the first
// that cannot, and at a folder without records or property record.
void RefreshFolderFileNumbers(CDirectoryNodeInfo* info);
