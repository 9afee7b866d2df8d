// The search field of the package's searchable multi-choice box: a one-line
// text input like the standard controls' one, whose Enter carries the text on
// screen. The standard input sends each change of the text as a state update,
// which the widget model holds back while an earlier one is still with the
// kernel, but sends Enter at once: an Enter pressed just after the last key
// would reach the kernel before the text it was meant for. With the text in
// the Enter message the kernel acts on what the user sees, and knows the
// held-back update that follows for a late copy of it.
import { DOMWidgetView } from '@jupyter-widgets/base';

export class VroSearchTextView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('jupyter-widgets', 'widget-inline-hbox', 'widget-text');
    this.label = document.createElement('label');
    this.label.className = 'widget-label';
    this.textbox = document.createElement('input');
    this.textbox.type = 'text';
    this.textbox.addEventListener('input', () => this.onInput());
    this.textbox.addEventListener('keydown', event => this.onKeydown(event));
    this.el.append(this.label, this.textbox);
    this.update();
  }

  /** Draw the model's state: text (unless it came from this input), placeholder, description, disabled. */
  update(options?: any): void {
    if (!options || options.updated_view !== this) {
      const value = String(this.model.get('value') ?? '');
      if (this.textbox.value !== value) {
        this.textbox.value = value;
      }
    }
    this.textbox.placeholder = String(this.model.get('placeholder') || '');
    this.textbox.disabled = !!this.model.get('disabled');
    const description = String(this.model.get('description') || '');
    this.label.textContent = description;
    this.label.style.display = description === '' ? 'none' : '';
    return super.update(options);
  }

  handle_message(content: any): void {
    if (content && content.do === 'focus') {
      this.textbox.focus();
    } else if (content && content.do === 'blur') {
      this.textbox.blur();
    }
  }

  private onInput(): void {
    this.model.set('value', this.textbox.value, { updated_view: this });
    this.touch();
  }

  private onKeydown(event: KeyboardEvent): void {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      this.send({ event: 'submit', text: this.textbox.value });
    }
  }

  private label!: HTMLLabelElement;
  private textbox!: HTMLInputElement;
}
