// A text satellite database outside the program, for the fuzz targets and the benchmark: a
// private folder with the documents folder, the installed satellite data and a companion workbook
// (a TV plan and a manual plan); message boxes answered without showing anything (the questions
// about positions the satellite data lacks Yes and No in turn, so that both roads are taken).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "exchange/text_plan_database.h"
#include "exchange/workbook.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"

class CTextDatabaseHarness {
public:
    // The database with the paths the import command sets.
    class CDatabase : public CTextPlanDatabase {
    public:
        void SetPaths(const std::string& list, const std::string& workbook) {
            m_strTextDatabasePath = list.c_str();
            m_strWorkbookPath = workbook.c_str();
        }
        // As the dialog's selection of the first TV plan.
        void SelectFirstTvPlan() { m_tvPlanSelection[0] = 0; }
    };

    CTextDatabaseHarness() {
        // Memory-backed where there is such a folder: every run saves its work files.
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += "/kavlo_text_database_XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_folder = pattern.c_str();
        for (const char* sub : {"documents", "installed", "user"}) std::filesystem::create_directories(File(sub));
        m_app.m_strDocumentsFolder = File("documents").c_str();
        ::setenv("XDG_DATA_HOME", File("user").c_str(), 1);
        CTextPlanDatabase::SetSatelliteDataInstalledFolder(File("installed").c_str());
        SetMessageBoxHandler([this](const CString&, const CString&, UINT type) {
            if ((type & 0xF) != MB_YESNO) return IDOK;
            return ++m_questions % 2 ? IDYES : IDNO;
        });
        CWorkbook workbook;
        workbook.SetSheetName(1, "CCIR");
        CWorkbookSheet& tv = *workbook.Sheet(1);
        tv.SetText(5, 1, "CHANNEL");
        tv.SetText(6, 1, "E21");
        tv.SetNumber(6, 2, 474.25);
        tv.SetNumber(6, 4, 478.0);
        workbook.SetSheetName(2, "Astra");
        CWorkbookSheet& manual = *workbook.Sheet(2);
        manual.SetText(4, 1, "Read only file: NO");
        manual.SetText(7, 1, "Mode");
        manual.SetText(8, 1, "QPSK");
        manual.SetNumber(8, 3, 11747);
        manual.SetText(8, 4, "DVB");
        manual.SetNumber(8, 8, 10600);
        if (workbook.Save(File("plans.xlsx")) != WorkbookError::None) std::abort();
    }
    ~CTextDatabaseHarness() {
        SetMessageBoxHandler(nullptr);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string File(const char* name) const { return m_folder + "/" + name; }

    // Puts the transponder list and the satellite data in place.
    void Write(std::string_view list, std::string_view satelliteData) const {
        std::ofstream(File("list.txt"), std::ios::binary | std::ios::trunc)
            .write(list.data(), static_cast<std::streamsize>(list.size()));
        std::ofstream(File("installed/Sat_data"), std::ios::binary | std::ios::trunc)
            .write(satelliteData.data(), static_cast<std::streamsize>(satelliteData.size()));
    }

    // A database on those files, not opened yet.
    void Prepare(CDatabase& database) {
        m_questions = 0;
        database.SetPaths(File("list.txt"), File("plans.xlsx"));
    }

private:
    std::string m_folder;
    CAppState m_app;
    int m_questions = 0;
};
