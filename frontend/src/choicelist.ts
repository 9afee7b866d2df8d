// The list of the package's searchable multi-choice box: the multiple
// selection model of the standard controls, drawn as a list box. A click is
// sent as the positions selected in the list on screen together with that
// list's version, never as a bare position: the kernel may have narrowed the
// list meanwhile (the user typed on), and a position of the old list names
// another entry of the new one. The kernel answers every click with
// "chosen", after its own choice has arrived; the list then shows that.
import { DOMWidgetView } from '@jupyter-widgets/base';

export class VroChoiceListView extends DOMWidgetView {
  render(): void {
    this.el.classList.add(
      'jupyter-widgets',
      'widget-inline-hbox',
      'widget-select',
      'widget-select-multiple'
    );
    this.label = document.createElement('label');
    this.label.className = 'widget-label';
    this.listbox = document.createElement('select');
    this.listbox.multiple = true;
    this.listbox.addEventListener('change', () => this.onUserChoice());
    this.el.append(this.label, this.listbox);
    this.listenTo(this.model, 'msg:custom', (content: any) => {
      if (content && content.event === 'chosen') {
        this.drawSelection();
      }
    });
    this.update();
  }

  /** Draw the model's state: entries, selection, rows, description, disabled. */
  update(options?: any): void {
    const labels = (this.model.get('_options_labels') || []) as string[];
    const key = JSON.stringify(labels);
    if (key !== this.drawnOptions) {
      this.drawnOptions = key;
      this.listbox.textContent = '';
      labels.forEach(label => {
        const option = document.createElement('option');
        option.textContent = label.replace(/ /g, '\xa0');
        option.value = label;
        this.listbox.appendChild(option);
      });
    }
    this.drawSelection();
    const rows = this.model.get('rows');
    if (rows === null || rows === undefined) {
      this.listbox.removeAttribute('size');
    } else {
      this.listbox.setAttribute('size', String(rows));
    }
    this.listbox.disabled = !!this.model.get('disabled');
    const description = String(this.model.get('description') || '');
    this.label.textContent = description;
    this.label.style.display = description === '' ? 'none' : '';
    return super.update(options);
  }

  private drawSelection(): void {
    const index = (this.model.get('index') || []) as number[];
    const chosen = new Set(index);
    Array.from(this.listbox.options).forEach((option, i) => {
      option.selected = chosen.has(i);
    });
  }

  private onUserChoice(): void {
    const index = Array.from(this.listbox.selectedOptions).map(
      option => option.index
    );
    this.send({
      event: 'choose',
      version: this.model.get('list_version'),
      index
    });
  }

  private label!: HTMLLabelElement;
  private listbox!: HTMLSelectElement;
  private drawnOptions = '';
}
