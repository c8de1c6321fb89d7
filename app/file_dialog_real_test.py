#!/usr/bin/env python3
"""A day's opens and saves in the program's own file dialog, in the real program under Xvfb, with
the mouse and the keyboard only:

    file_dialog_real_test.py KAVLO

File > Open starts in the documents folder and lists its plans as people count them (plan1,
plan2, plan10) beside a twin whose name is not UTF-8 (its byte written out); a click on the Name
heading turns the order round; a double-click opens a folder, Backspace and Alt+Up go up, Back
returns, the places go home and to the documents; a double-click opens plan10.chn. Save As takes
"~/Reports 2026/zel-day", asks to create the missing folder and writes the plan there; the next
File > Open starts in that folder, and the name field completes "~/Rep". Pictures of each stage
are saved under $KAVLO_TEST_OUTPUT.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_program_test as rp  # noqa: E402  (the real-program tests' X server and probe)

FOLDER_TEXT, LIST, NAME_FIELD, PLACES, BACK, UP, CANCEL = 1088, 1120, 1152, 1160, 1161, 1162, 2
OPEN_ITEM = "&Open...\tCtrl+O"
DOCUMENTS = "Documents"
TWIN = b"caf\xe9.chn"
found = rp.file_dialog_offering("(*.chn)")


def shown_folder(program):
    return rp.control(program.wait("the file dialog", found), FOLDER_TEXT)["text"]


def rows(dlg):
    return [row["text"] for row in rp.control(dlg, LIST)["items"]]


def wait_for_folder(program, folder, how):
    program.wait("the dialog showing %s after %s" % (folder, how),
                 lambda s: found(s) and rp.control(found(s), FOLDER_TEXT)["text"] == folder and s)
    rp.log("  %s: %s" % (how, folder))


def click_row(program, text, double=False):
    dlg = program.wait("the file dialog", found)
    row = next((r for r in rp.control(dlg, LIST)["items"] if r["text"] == text), None)
    if not row:
        raise rp.Failure("the list has no line %r: %r" % (text, rows(dlg)))
    x, y, w, h = row["rect"]
    program.xdo("mousemove", str(x + min(w // 2, 60)), str(y + h // 2), "click", "--repeat", "2" if double else "1",
                "--delay", "80", "1")


def click_control(program, control_id):
    program.click(rp.control(program.wait("the file dialog", found), control_id)["rect"])


def click_place(program, name):
    places = rp.control(program.wait("the file dialog", found), PLACES)
    item = next((i for i in places["items"] if i["text"] == name), None)
    if not item:
        raise rp.Failure("no place %r among %r" % (name, [i["text"] for i in places["items"]]))
    program.click(item["rect"])


def type_name(program, text):
    """Clicks the name field, types text over what it holds; closes the completer's popup."""
    click_control(program, NAME_FIELD)
    program.wait("the name field taking the keyboard", lambda s: found(s) and rp.control(found(s), NAME_FIELD)["focus"]
                 or s.get("popup"))
    program.key("ctrl+a")
    program.xdo("type", "--delay", "60", text)
    program.wait("the name field showing %r" % text,
                 lambda s: found(s) and rp.control(found(s), NAME_FIELD)["text"] == text and s)


def step_browse(program, work):
    documents = os.path.join(work, DOCUMENTS)
    os.makedirs(os.path.join(documents, "sub"))
    with open(os.path.join(os.fsencode(documents), TWIN), "wb") as f:
        f.write(b"not a plan")
    program.focus_main()
    rp.choose_menu_item(program, "&File", OPEN_ITEM)
    dlg = program.wait("File > Open's dialog", found)
    if rp.control(dlg, FOLDER_TEXT)["text"] != documents:
        raise rp.Failure("File > Open starts in %r, not the documents folder" % rp.control(dlg, FOLDER_TEXT)["text"])
    natural = ["..", "sub/", "caf\\xE9.chn", "plan1.chn", "plan2.chn", "plan10.chn"]
    if rows(dlg) != natural:
        raise rp.Failure("the documents folder lists %r, not %r" % (rows(dlg), natural))
    program.shot("file_dialog_day_open.png")
    heading = next(c for c in rp.control(dlg, LIST)["columns"] if c["text"] == "Name")
    program.click(heading["rect"])
    turned = ["..", "sub/", "plan10.chn", "plan2.chn", "plan1.chn", "caf\\xE9.chn"]
    program.wait("the Name heading turning the order round",
                 lambda s: found(s) and rows(found(s)) == turned and s)
    # A second click where the first was would be a double-click: it goes a little to the left.
    x, y, w, h = heading["rect"]
    program.click([x, y, w // 2, h])
    program.wait("the Name heading putting the order back", lambda s: found(s) and rows(found(s)) == natural and s)
    rp.log("  natural order %r, turned round by the Name heading" % natural)

    click_row(program, "sub/", double=True)
    wait_for_folder(program, os.path.join(documents, "sub"), "a double-click on sub/")
    click_row(program, "..")
    program.key("BackSpace")
    wait_for_folder(program, documents, "Backspace in the list")
    program.key("alt+Up")
    wait_for_folder(program, work, "Alt+Up")
    click_control(program, BACK)
    wait_for_folder(program, documents, "Back")
    click_place(program, "Home")
    wait_for_folder(program, os.path.join(work, "home"), "the Home place")
    program.shot("file_dialog_day_home.png")
    click_place(program, "Documents")
    wait_for_folder(program, documents, "the Documents place")
    click_row(program, "plan10.chn", double=True)
    program.wait("plan10.chn opened", lambda s: not found(s) and any("plan10.chn" in w["title"] for w in s["windows"]))
    rp.log("  plan10.chn opened by a double-click")


def step_save_into_new_folder(program, work):
    target = os.path.join(work, "home", "Reports 2026", "zel-day.chn")
    program.focus_main()
    rp.choose_menu_item(program, "&File", "Save &As...")
    type_name(program, "~/Reports 2026/zel-day")
    state = program.dump()
    if state.get("popup"):
        program.key("Escape")
        program.wait("the completer's popup closing", lambda s: not s.get("popup") and s)
    program.key("Return")
    box = program.wait("the question whether to create the folder", lambda s: (rp.message_box(s) or {}).get(
        "text", "").endswith("The folder does not exist.\nDo you want to create it?") and rp.message_box(s))
    program.shot("file_dialog_day_create_folder.png")
    rp.answer_yes_by_key(program, box)
    data = rp.wait_for_written(program, target)
    with open(os.path.join(work, rp.CHANNEL_PLAN_NAME), "rb") as f:
        if len(data) < len(f.read()) // 2:
            raise rp.Failure("%s holds only %d bytes" % (target, len(data)))
    rp.log("  %s: %d bytes" % (target, len(data)))


def step_open_where_last_saved(program, work):
    program.focus_main()
    rp.choose_menu_item(program, "&File", OPEN_ITEM)
    folder = os.path.join(work, "home", "Reports 2026")
    wait_for_folder(program, folder, "File > Open after a plan was saved there")
    type_name(program, "~/Rep")
    program.wait("the completer offering ~/Reports 2026/", lambda s: s.get("popup"))
    program.shot("file_dialog_day_completion.png")
    program.key("Escape")
    program.wait("the completer's popup closing", lambda s: not s.get("popup") and s)
    click_control(program, CANCEL)
    program.wait("the dialog closing", lambda s: not found(s) and s)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    failures = []
    work = {}

    def steps(program, state):
        work["folder"] = program.work
        return (("browse and open", lambda: step_browse(program, program.work)),
                ("Save As into a new folder", lambda: step_save_into_new_folder(program, program.work)),
                ("File > Open where the plan was saved", lambda: step_open_where_last_saved(program, program.work)),
                ("File > Exit", lambda: rp.step_exit(program, program.dump())))

    rp.run_scenario(binary, failures, steps, args=[rp.CHANNEL_PLAN_NAME], files=[rp.CHANNEL_PLAN],
                    prefix="file dialog day, ", profile=rp.OFFLINE_PROFILE, documents=DOCUMENTS,
                    documents_files=[(rp.CHANNEL_PLAN, name) for name in ("plan1.chn", "plan2.chn", "plan10.chn")])
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
