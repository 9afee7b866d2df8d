// The package's one-line text inputs: the standard text field and its
// variant with a list of completions, whose Enter carries the text on
// screen. The standard input sends each change of the text as a state update,
// which the widget model holds back while an earlier one is still with the
// kernel, but sends Enter at once: an Enter pressed just after the last key
// (typed fast, pasted, filled in by the browser) would reach the kernel
// before the text it was meant for. With the text in the Enter message the
// kernel acts on what the user sees, and knows the held-back update that
// follows for a late copy of it.
import { ComboboxView, TextView } from '@jupyter-widgets/controls';

/** What Enter in `view`'s field sends: the text on screen with it. */
function submitTheTextOnScreen(view: TextView, event: KeyboardEvent): void {
  // (as the standard view: the key is the field's, not the application's)
  event.stopPropagation();
  if (event.key === 'Enter' && !event.isComposing) {
    view.send({ event: 'submit', text: view.textbox.value });
  }
}

export class VroTextView extends TextView {
  handleKeypress(event: KeyboardEvent): void {
    submitTheTextOnScreen(this, event);
  }
}

export class VroComboboxView extends ComboboxView {
  handleKeypress(event: KeyboardEvent): void {
    submitTheTextOnScreen(this, event);
  }
}
