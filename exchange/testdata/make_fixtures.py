#!/usr/bin/python3
# Makes the workbooks kept in this folder (run once; the files are committed):
#   plans.xls                      a legacy workbook, written by xlwt (Debian's python3-xlwt)
#   workbook_fuzz_seeds/plan.xlsx  a small workbook, written by openpyxl, for the fuzz target
#   plan_database.xls              a legacy plan database, written by xlwt: a TV plan sheet and a
#                                  manual plan sheet whose cells show the reading rules
import os

import openpyxl
import xlwt

here = os.path.dirname(os.path.abspath(__file__))

book = xlwt.Workbook()
sheet = book.add_sheet("CCIR")
sheet.write(0, 0, "Audio Freq 1: 5.500 MHz")
sheet.write(1, 2, 474.25)
sheet.write(2, 2, 474250)
book.add_sheet("Second").write(0, 1, "x")
book.save(os.path.join(here, "plans.xls"))

book = xlwt.Workbook()
tv = book.add_sheet("CCIR")
tv.write(0, 0, "File Name: CCIR")
tv.write(1, 0, "Audio Freq 2: 5.740 MHz")
tv.write(2, 0, "Standard: PAL")
tv.write(4, 0, "CHANNEL")
# Row 6: a frequency in MHz, a sound carrier and a width; row 7: the same frequency in kHz.
for row, (name, start, carrier, end, width) in enumerate([("E21", 474.25, " 5.500 ", "478.000", 7),
                                                           ("E22", 474250, "5.742 ", 478000, 8)], 5):
    tv.write(row, 0, name)
    tv.write(row, 1, start)
    tv.write(row, 2, carrier)
    tv.write(row, 3, end)
    tv.write(row, 4, width)
manual = book.add_sheet("Astra")
manual.write(0, 0, "File Name: Astra")
manual.write(2, 0, "Sat Finder Programs: 3 - 5 - 7")
manual.write(3, 0, "Read only file: NO")
manual.write(4, 0, "Standard: CCIR")
manual.write(6, 0, "Mode")
for column, value in enumerate(["QPSK", "", 11747, "DVB", "27.500  MS/s", "VH (12V-22KHz)", "a", 10600, "Sky"]):
    manual.write(7, column, value)
book.save(os.path.join(here, "plan_database.xls"))

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Plan"
ws["A1"] = "Read only file: NO"
ws["B2"] = 474.25
ws["C3"] = "5.500"
wb.create_sheet("Two")["A1"] = 7
wb.save(os.path.join(here, "workbook_fuzz_seeds", "plan.xlsx"))
