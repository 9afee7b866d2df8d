"""Timing and memory readings shared by the benchmark scripts, and the step
in the interface that some of them time."""
import time


def best(fn, repeat, clock=time.perf_counter):
    """The shortest of `repeat` timings of `fn()` by `clock` (wall-clock
    time unless told), in seconds."""
    times = []
    for _ in range(repeat):
        start = clock()
        fn()
        times.append(clock() - start)
    return min(times)


def kernel_cell(client, code, timeout=600):
    """Run `code` in the kernel of the jupyter_client `client`: (seconds from
    the request until the kernel is idle, the text it printed). Fails on an
    error of the cell."""
    start = time.perf_counter()
    msg_id = client.execute(code, store_history=False)
    printed = []
    while True:
        msg = client.get_iopub_msg(timeout=timeout)
        if msg["parent_header"].get("msg_id") != msg_id:
            continue
        kind, content = msg["msg_type"], msg["content"]
        if kind == "stream":
            printed.append(content["text"])
        elif kind == "error":
            raise RuntimeError("\n".join(content["traceback"]))
        elif kind == "status" and content["execution_state"] == "idle":
            return time.perf_counter() - start, "".join(printed)


def resident_mb():
    """Resident memory of this process in MB (Linux: /proc/self/status)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("VmRSS not found")


def open_step_form(df, namespace, transformation):
    """Show `df`, the user's `df` in `namespace`, and open the form of
    `transformation` from the wrangler's search: (wrangler, side window, form)."""
    import vireolib
    from vireolib.helper import wait_for_asynchronous_calls

    namespace.clear()
    namespace["df"] = df
    wrangler = vireolib.show(df).children[1].tab_windows[0].tab_viewable
    wait_for_asynchronous_calls()
    wrangler.search.value = [transformation]
    side = wrangler.side_window_outlet
    return wrangler, side, side._view_stack[-1]["view"]


def click_until_hidden(button, window):
    """Click `button`: (seconds the click held the caller, seconds until
    `window` is hidden: closed once the step is in and the wrangler
    refreshed). The caller waits as a kernel's main thread waits between
    messages, asleep: a loop that looked again and again would take the
    interpreter from the step's thread each time."""
    import threading

    hidden, at = threading.Event(), []

    def on_classes(change):
        if "vireolib-active-window" not in change["new"] and not at:
            at.append(time.perf_counter())
            hidden.set()

    window.observe(on_classes, "_dom_classes")
    try:
        start = time.perf_counter()
        button.click()
        held = time.perf_counter() - start
        if not hidden.wait(600):
            raise TimeoutError("the window stayed open")
    finally:
        window.unobserve(on_classes, "_dom_classes")
    return held, at[0] - start


def execute_step(wrangler, side, form):
    """Click the form's Execute: (seconds the click held the caller, seconds
    until the step is in the history and its window has closed)."""
    from vireolib.helper import wait_for_asynchronous_calls

    held, done = click_until_hidden(form.execute_button, side)
    wait_for_asynchronous_calls()
    assert wrangler.framekeeper.transformations == [form]
    return held, done
