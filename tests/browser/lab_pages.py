"""JupyterLab pages that the tests of a test process take turns on.

A page load of JupyterLab costs the browser and the server about twice what
opening a notebook in a page already loaded costs (the bundles parsed and
run, every plugin activated, the settings and the workspace fetched). A
test that opens a notebook in JupyterLab gets the page the test before it
left (`open_in_lab`): its documents closed, the shell's side panels as the
first load laid them out, the window's size and the mouse as a new page has
them, no listener of an earlier test. A page goes back for the next test
only after a test that passed, that made no change a later test could see
(a script run at every load, a reload or another address, a routed request,
a style added: `TAINTING`), and whose page holds no dialog; otherwise it is
closed, as every page was before. The tests see a page as before: one of
their own, closed with `page.close()` or when they end.
"""
import contextlib
import sys

# page methods after which the page is no page a new one would be
TAINTING = ("add_init_script", "add_script_tag", "add_style_tag", "expose_binding", "expose_function", "goto",
            "go_back", "go_forward", "reload", "route", "route_from_har", "set_content", "set_extra_http_headers",
            "emulate_media")
# a page serves this many tests, then a new one is loaded: JupyterLab keeps a
# little of every notebook it closed
USES = 25

# (browser, server) -> the page left for the next test of this process
_idle = {}
# the pages lent: page -> ((browser, server), the listeners the test added)
_lent = {}

# the shell as it is: its side panels and their current tabs, a dialog
# left open
_SHELL = """() => {
    const shell = window.jupyterapp.shell;
    const current = side => {
        const tab = document.querySelector(`.jp-SideBar.jp-mod-${side} .lm-TabBar-tab.lm-mod-current`);
        return tab ? tab.dataset.id : null;
    };
    return {
        left: shell.leftCollapsed ? null : current('left'),
        right: shell.rightCollapsed ? null : current('right'),
        dialog: document.querySelector('.jp-Dialog') !== null,
    };
}"""

# closes every document (unsaved or not: no dialog asks), sets the side
# panels as `layout` has them, takes the keyboard off whatever held it
_RESET = """async layout => {
    const shell = window.jupyterapp.shell;
    for (const widget of [...shell.widgets('main')]) {
        widget.dispose();
    }
    for (const [side, id] of [['left', layout.left], ['right', layout.right]]) {
        if (id === null) {
            side === 'left' ? shell.collapseLeft() : shell.collapseRight();
        } else {
            shell.activateById(id);
        }
    }
    if (document.activeElement) {
        document.activeElement.blur();
    }
    await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}"""

# opens the notebook at `path` in the loaded page, as a page load opens it:
# the only document of the page (the launcher that the page opened when the
# last test's documents closed is closed)
_OPEN = """async path => {
    const shell = window.jupyterapp.shell;
    const notebook = await window.jupyterapp.commands.execute('docmanager:open', {path});
    for (const widget of [...shell.widgets('main')]) {
        if (widget !== notebook) {
            widget.dispose();
        }
    }
}"""


def open_in_lab(context, lab, name, cells, workspace, wait_loaded):
    """A page of JupyterLab with the notebook `name` (of `cells` cells) open:
    the page an earlier test left, or a new one loaded at `workspace` (then
    `wait_loaded(page)` waits until it has loaded)."""
    key = (id(context), lab.base)
    page = _idle.pop(key, None)
    if page is not None and not page.is_closed():
        page.bring_to_front()  # (as a new page is: a page behind others draws no frames)
        page.evaluate(_OPEN, name)
        page.wait_for_function("n => document.querySelectorAll('.jp-Notebook .jp-Cell').length === n", arg=cells,
                               timeout=60_000)
        page.locator(".jp-NotebookPanel:not(.lm-mod-hidden) .jp-Notebook-ExecutionIndicator[data-status='idle']"
                     ).first.wait_for(state="attached", timeout=60_000)
        page._vro_uses += 1
    else:
        page = context.new_page()
        page.goto(lab.url(f"/lab/workspaces/{workspace}/tree/{name}"))
        wait_loaded(page)
        page._vro_layout = page.evaluate(_SHELL)
        page._vro_viewport = page.viewport_size
        page._vro_uses = 1
    _lend(page, key)
    return page


def _lend(page, key):
    """Lend the page to the running test: what would make it unfit for a later
    one is noted, the listeners it adds are taken off when it gives it back."""
    page._vro_tainted = False
    listeners = []
    for name in TAINTING:
        method = getattr(type(page), name)

        def tainting(*args, _method=method, **kwargs):
            page._vro_tainted = True
            return _method(page, *args, **kwargs)

        setattr(page, name, tainting)
    for name in ("on", "once"):
        method = getattr(type(page), name)

        def listen(event, handler, _method=method):
            listeners.append((event, handler))
            return _method(page, event, handler)

        setattr(page, name, listen)
    # (a close in a `finally` while the test's failure is on its way: as a failed test's page)
    page.close = lambda **kwargs: give_back(page, passed=sys.exc_info()[0] is None)
    _lent[page] = (key, listeners)


def give_back(page, passed):
    """The test is done with the page: it waits for the next test if it is fit
    for one, else it is closed."""
    key, listeners = _lent.pop(page, (None, ()))
    if key is None:
        return
    for name in (*TAINTING, "on", "once", "close"):
        page.__dict__.pop(name, None)
    if page.is_closed():
        return
    for event, handler in listeners:
        with contextlib.suppress(Exception):
            page.remove_listener(event, handler)
    fit = passed and not page._vro_tainted and page._vro_uses < USES and key not in _idle
    if fit:
        try:
            page.evaluate(_RESET, page._vro_layout)
            page.set_viewport_size(page._vro_viewport)
            page.mouse.move(0, 0)
            fit = page.evaluate(_SHELL) == page._vro_layout
        except Exception:
            fit = False
    if fit:
        _idle[key] = page
    else:
        with contextlib.suppress(Exception):  # (the browser may be gone with a failure)
            page.close()


def close_idle():
    """Close the pages that wait for a next test."""
    while _idle:
        _idle.popitem()[1].close()


def is_idle(page):
    """Whether the page waits for the next test."""
    return page in _idle.values()


def lent_pages():
    """The pages lent to the running test."""
    return list(_lent)
