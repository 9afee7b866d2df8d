// The package's single-choice dropdown: the dropdown model of the standard
// controls, drawn as a select that shows its placeholder text (greyed) while
// nothing is chosen, so an empty choice still says what to choose.
import { DOMWidgetView } from '@jupyter-widgets/base';

export class VroSingleselectView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('jupyter-widgets', 'widget-inline-hbox', 'widget-dropdown');
    this.label = document.createElement('label');
    this.label.className = 'widget-label';
    this.select = document.createElement('select');
    this.select.addEventListener('change', () => this.onUserChoice());
    this.el.append(this.label, this.select);
    this.update();
  }

  /** Draw the model's state: labels, choice, placeholder, description, disabled. */
  update(options?: any): void {
    const labels = (this.model.get('_options_labels') || []) as string[];
    const placeholder = String(this.model.get('placeholder') || '');
    const key = JSON.stringify([labels, placeholder]);
    if (key !== this.drawnOptions) {
      this.drawnOptions = key;
      this.select.textContent = '';
      if (placeholder !== '') {
        // never offered as a choice: shown only while nothing is chosen
        const option = document.createElement('option');
        option.textContent = placeholder;
        option.value = '';
        option.disabled = true;
        option.hidden = true;
        this.select.appendChild(option);
      }
      labels.forEach(label => {
        const option = document.createElement('option');
        option.textContent = label.replace(/ /g, '\xa0');
        option.value = label;
        this.select.appendChild(option);
      });
    }
    const index = this.model.get('index');
    const nothing = index === null || index === undefined || index < 0;
    this.select.selectedIndex = nothing ? (placeholder !== '' ? 0 : -1) : index + this.offset();
    this.select.classList.toggle('vireolib-placeholder-shown', nothing && placeholder !== '');
    this.select.title = nothing ? placeholder : '';
    this.select.disabled = !!this.model.get('disabled');
    const description = String(this.model.get('description') || '');
    this.label.textContent = description;
    this.label.style.display = description === '' ? 'none' : '';
    return super.update(options);
  }

  private offset(): number {
    return this.model.get('placeholder') ? 1 : 0;
  }

  private onUserChoice(): void {
    const index = this.select.selectedIndex - this.offset();
    this.model.set('index', index >= 0 ? index : null, { updated_view: this });
    this.touch();
    this.update();
  }

  private label!: HTMLLabelElement;
  private select!: HTMLSelectElement;
  private drawnOptions = '';
}
