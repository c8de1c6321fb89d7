#!/usr/bin/python3
# Makes the workbooks kept in this folder (run once; the files are committed):
#   plans.xls                      a legacy workbook, written by xlwt (Debian's python3-xlwt)
#   workbook_fuzz_seeds/plan.xlsx  a small workbook, written by openpyxl, for the fuzz target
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

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Plan"
ws["A1"] = "Read only file: NO"
ws["B2"] = 474.25
ws["C3"] = "5.500"
wb.create_sheet("Two")["A1"] = 7
wb.save(os.path.join(here, "workbook_fuzz_seeds", "plan.xlsx"))
