// Focus and clipboard helpers of the package's widgets.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import { MODULE_NAME, MODULE_VERSION } from './version';

const FOCUS_CLASS = 'vireolib-focus-after-init';
// what can hold the keyboard, by a click or by the Tab key
const HOLDS_KEYBOARD = 'input:not([type="hidden"]):not([disabled]), textarea:not([disabled]), select:not([disabled]), button:not([disabled]), a[href], [tabindex], [contenteditable]:not([contenteditable="false"])';
const FOCUSABLE = 'input:not([type="hidden"]):not([disabled]), textarea:not([disabled]), select:not([disabled]), button:not([disabled]), [tabindex]:not([tabindex="-1"])';
// where the user types or chooses: fields, lists, code editors
const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';
const EDITOR = '.cm-editor, .CodeMirror, .monaco-editor, .jp-InputArea-editor';
// where the user types text (a dropdown, a list, a checkbox or a button holds none)
const TEXT_FIELD =
  'textarea, [contenteditable]:not([contenteditable="false"]), input:not([type]), input[type="text"], ' +
  'input[type="search"], input[type="number"], input[type="email"], input[type="url"], input[type="tel"], ' +
  'input[type="password"]';

/** Whether `element` takes the user's typing or choosing. */
function isEditable(element: Element): boolean {
  return element.matches(EDITABLE) || element.closest(EDITOR) !== null;
}

/** Whether `element` holds text the user types (its own "select all"). */
function isTextField(element: Element): boolean {
  return element.matches(TEXT_FIELD) || element.closest(EDITOR) !== null;
}

/** Whether `element` is drawn (a part hidden or removed meanwhile keeps the
 * focus in name only: the keyboard reaches nothing there). */
function isDrawn(element: Element): boolean {
  return element.isConnected && element.getClientRects().length > 0;
}

/**
 * The user's last input on the page: where it went and whether it handed the
 * keyboard on (Enter, a choice made in a list or dropdown) to what the
 * interface shows in answer. A key typed, a click or a character entered
 * after it keeps the keyboard where it is.
 */
let lastInput: { target: EventTarget | null; handsOn: boolean } | null = null;

/** Note the user's inputs on the page (see `lastInput`). */
export function installInputWatch(root: Document = document): void {
  const note = (handsOn: (event: Event) => boolean) => (event: Event) => {
    lastInput = { target: event.target, handsOn: handsOn(event) };
  };
  // in the capture phase: before a widget's own handler answers the input
  root.addEventListener('pointerdown', note(() => false), true);
  root.addEventListener('keydown', note(event => (event as KeyboardEvent).key === 'Enter'), true);
  root.addEventListener('input', note(() => false), true);
  root.addEventListener('change', note(() => true), true);
}

/** The root of an interface of the package (a frame's tabs). */
const INTERFACE = '.vireolib-ui';
/** The content of one tab of an interface. */
const TAB_OUTLET = '.vireolib-tab-outlet';
// what Lumino's command registry reads on the element that has the keyboard
// and its ancestors: key presses there match none of the application's
// shortcuts
const SUPPRESS_SHORTCUTS = 'data-lm-suppress-shortcuts';

/** Whether a key press is one the interface hands on to the application:
 * Ctrl/Cmd+S (and Ctrl/Cmd+Shift+S) save the notebook. */
function handsOnToTheApplication(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 's';
}

/** Whether a key press is Ctrl/Cmd+A, "select all". */
function selectsAll(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a';
}

/**
 * The keys pressed while the keyboard is anywhere inside an interface are the
 * interface's: they do what they do in a web page (a letter picks a
 * dropdown's option, arrows move through a list or the grid, Space presses a
 * button) and run none of the notebook's or the application's shortcuts
 * (`a`, `m`, `d d`, arrows between cells, Shift+Enter, ...), except those
 * handed on (see `handsOnToTheApplication`). Ctrl/Cmd+A selects the text of
 * a text field, and nothing elsewhere (a dropdown, a list, the grid, a
 * button, a figure).
 *
 * Lumino's command registry matches a key press against a shortcut's
 * selector from the element that has the keyboard up, and skips every
 * shortcut when it meets an element marked `data-lm-suppress-shortcuts` on
 * its way before the selector matches. The notebook's command-mode shortcuts
 * match that element itself (`... :focus`), so only a mark on it keeps them
 * off: the element gets the mark for the one key press. Set in the capture
 * phase on the window, the mark is there before the application reads the
 * key, wherever it listens: JupyterLab on the document when the key press
 * bubbles up, Notebook 7 on the document while it is captured, before any
 * element has seen it. The key press itself goes on unstopped, to the
 * element and its page default.
 *
 * A click inside the interface puts the keyboard there, also on a part that
 * keeps its press from the browser (a figure, the grid, a tab): the nearest
 * part around the click that can hold the keyboard takes it, the interface's
 * root where no other can, as the browser does for a press it is left.
 * A part that held the keyboard and is hidden (another tab is shown, by a
 * click, a button, Enter or Space) or drawn anew (a choice made there redraws
 * it) leaves the keyboard to the tab the interface shows, or, while it shows
 * none yet, to the interface's root and then to the tab once it shows, never
 * to the page, until the part that appears takes it.
 */
export function installKeyboardBoundary(root: Window = window): void {
  // the root holds the keyboard for the parts that cannot (a figure, the
  // space between the controls), never reached with the Tab key
  const holdingRoot = (ui: HTMLElement) => {
    if (!ui.hasAttribute('tabindex')) {
      ui.tabIndex = -1;
    }
    return ui;
  };
  // the content of the tab an interface shows (the same holds the keyboard
  // for it); null while none is drawn
  const shownTab = (ui: HTMLElement) => {
    for (const outlet of ui.querySelectorAll<HTMLElement>(TAB_OUTLET)) {
      if (outlet.closest(INTERFACE) === ui && outlet.childElementCount > 0 && isDrawn(outlet)) {
        return holdingRoot(outlet);
      }
    }
    return null;
  };
  // the part of an interface that holds the keyboard, and its interface
  let held: { part: Element; ui: HTMLElement } | null = null;
  // an interface's root holding the keyboard for a part hidden or removed
  // while no tab was drawn, until one is
  let parked: HTMLElement | null = null;
  // the keyboard of a part hidden or removed goes to the tab shown, else the root
  const rehome = (ui: HTMLElement) => {
    const tab = shownTab(ui);
    (tab ?? holdingRoot(ui)).focus({ preventScroll: true });
    parked = tab ? null : ui;
  };
  root.addEventListener(
    'focusin',
    event => {
      const part = event.target instanceof Element ? event.target : null;
      const ui = part?.closest<HTMLElement>(INTERFACE);
      held = part && ui ? { part, ui } : null;
      if (part !== parked) {
        parked = null;
      }
    },
    true
  );
  root.addEventListener(
    'focusout',
    event => {
      // the user moved it elsewhere, unless the part is being removed (the
      // browser says so while it is still on the page) or hidden (the
      // browser takes the keyboard from a part no longer drawn)
      const part = event.target as Element;
      queueMicrotask(() => {
        if (held && held.part === part && isDrawn(part) && document.activeElement !== part) {
          held = null;
        }
      });
    },
    true
  );
  new MutationObserver(mutations => {
    if (parked && document.activeElement === parked) {
      shownTab(parked)?.focus({ preventScroll: true });
    }
    if (!held) {
      return;
    }
    const { part, ui } = held;
    // removed, or hidden by a change of itself or of a part around it
    const gone = !part.isConnected || mutations.some(m => m.type === 'attributes' && m.target.contains(part));
    const active = document.activeElement;
    const lost = !active || active === document.body || active === document.documentElement || active === part;
    if (gone && lost && !isDrawn(part) && isDrawn(ui)) {
      rehome(ui);
    }
  }).observe(root.document.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['class', 'style', 'hidden']
  });
  root.addEventListener(
    'pointerdown',
    event => {
      const target = event.target;
      const ui = target instanceof Element ? target.closest<HTMLElement>(INTERFACE) : null;
      if (!ui || event.button !== 0) {
        return;
      }
      holdingRoot(ui);
      // the press that follows (none where the pointer's was kept)
      let mouse: MouseEvent | null = null;
      const noteMouse = (e: MouseEvent) => {
        mouse = e;
      };
      root.addEventListener('mousedown', noteMouse, { capture: true, once: true });
      // once every handler has had the press
      window.setTimeout(() => {
        root.removeEventListener('mousedown', noteMouse, true);
        const kept = event.defaultPrevented || (mouse !== null && (mouse as MouseEvent).defaultPrevented);
        if (!kept || !ui.isConnected) {
          return;
        }
        // (the root, where the part pressed has been drawn anew meanwhile)
        const part = (target as Element).closest<HTMLElement>(`${HOLDS_KEYBOARD}, ${INTERFACE}`);
        const holder = part && ui.contains(part) ? part : ui;
        if (holder !== document.activeElement) {
          holder.focus({ preventScroll: true });
        }
      });
    },
    true
  );
  root.addEventListener(
    'keydown',
    event => {
      const target = event.target;
      if (!(target instanceof Element) || !target.closest(INTERFACE)) {
        return;
      }
      if (handsOnToTheApplication(event)) {
        // (the mark of the key pressed with it, Ctrl, may be there still)
        target.removeAttribute(SUPPRESS_SHORTCUTS);
        return;
      }
      if (selectsAll(event) && !isTextField(target)) {
        // outside a text field (on a dropdown or a list too) the page's
        // "select all" would take every text of the page around the
        // interface (the grid's cells are drawn, no text)
        event.preventDefault();
      }
      target.setAttribute(SUPPRESS_SHORTCUTS, '');
      // once the key press has gone its whole way
      window.setTimeout(() => target.removeAttribute(SUPPRESS_SHORTCUTS));
    },
    true
  );
}

/** Whether the user's last input was one that hands the keyboard on, made
 * within `active`. */
function handedOn(active: Element): boolean {
  const target = lastInput?.target;
  return !!lastInput && lastInput.handsOn && target instanceof Node && active.contains(target);
}

/**
 * Whether the interface that holds `element` may take the keyboard focus now.
 * Never while its notebook cell is not the active one (the user has moved on
 * to another cell), while a dialog is open, or while something outside the
 * interface holds the focus (another cell, an editor, a menu or panel of the
 * application). Never from a place where the user types or chooses (a field,
 * a list, a dropdown, an editor), in the interface or its own cell, with one
 * exception: a part that appears (`appearing`) in answer to the user's last
 * input there, Enter or a choice made with nothing typed or clicked since,
 * takes the keyboard that input handed on. The page, the notebook and the
 * interface's own cell holding the focus (the notebook's command mode), a
 * part hidden or removed meanwhile and another part of the interface (a
 * button the user clicked there) leave it free.
 */
export function mayTakeFocus(element: HTMLElement, appearing = false): boolean {
  if (!element.isConnected || element.offsetParent === null) {
    return false;
  }
  if (document.querySelector('.jp-Dialog, dialog[open]')) {
    return false;
  }
  const cell = element.closest('.jp-Cell');
  if (cell && cell.closest('.jp-Notebook') && !cell.classList.contains('jp-mod-active')) {
    return false;
  }
  const active = document.activeElement;
  if (!active || active === document.body || active === document.documentElement || !isDrawn(active)) {
    return true;
  }
  // a part of the interface: its cell's outputs, or the interface itself
  // where it is shown outside a notebook
  const scope = element.closest('.jp-Cell-outputWrapper, .jp-OutputArea, .vireolib-ui');
  const inInterface = scope !== null && scope.contains(active);
  if (isEditable(active)) {
    return appearing && inInterface && handedOn(active);
  }
  // the page's parts that hold the interface: the notebook, its cell
  return active.contains(element) || inInterface;
}

/**
 * Move the keyboard focus into `element` (itself or its first focusable
 * part), when its interface may take the focus (see `mayTakeFocus`; a part
 * that has just appeared is `appearing`).
 */
export function focusInto(element: HTMLElement, appearing = false): boolean {
  const target = element.matches(FOCUSABLE) ? element : (element.querySelector(FOCUSABLE) as HTMLElement | null);
  if (!target || !mayTakeFocus(target, appearing)) {
    return false;
  }
  target.focus();
  return document.activeElement === target;
}

/**
 * Widgets with the class "vireolib-focus-after-init" take the keyboard focus
 * once, when they are first shown on the page: one added inside a window
 * not shown yet (a form put into the side window before the window's class
 * shows it) waits for the class change that shows it.
 */
export function installFocusAfterInit(root: HTMLElement = document.body): MutationObserver {
  const visit = (node: Node) => {
    if (!(node instanceof HTMLElement)) {
      return;
    }
    const found: HTMLElement[] = node.classList.contains(FOCUS_CLASS) ? [node] : [];
    node.querySelectorAll<HTMLElement>(`.${FOCUS_CLASS}`).forEach(e => found.push(e));
    for (const element of found) {
      if (element.dataset.vroFocused) {
        continue;
      }
      element.dataset.vroFocused = 'true';
      // after the widget manager has finished laying the widget out
      requestAnimationFrame(() => {
        if (element.isConnected && element.offsetParent === null) {
          delete element.dataset.vroFocused; // not shown yet
          return;
        }
        focusInto(element, true);
      });
    }
  };
  const observer = new MutationObserver(mutations => {
    for (const mutation of mutations) {
      if (mutation.type === 'attributes') {
        visit(mutation.target);
      } else {
        mutation.addedNodes.forEach(visit);
      }
    }
  });
  observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  return observer;
}

/**
 * The keyboard focus point of an interface: a button without a face that the
 * kernel focuses (after a refresh, a form closed), so that one press of the
 * Tab key reaches what follows it. The focus request is followed only when
 * the interface may take the focus (see `mayTakeFocus`).
 */
export class VroFocusPointView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('jupyter-widgets', 'jupyter-button', 'widget-button', 'vireolib-focus-point');
    this.el.setAttribute('type', 'button');
    this.el.setAttribute('aria-label', 'Focus point');
  }

  handle_message(content: any): void {
    if (content.do === 'focus') {
      focusInto(this.el);
    } else if (content.do === 'blur') {
      this.el.blur();
    }
  }
}
// the view's element is the button itself (read when the view is made,
// before any field of the instance is set)
VroFocusPointView.prototype.tagName = 'button';

/**
 * A click anywhere on a row of a glimpse table acts as a click on the row's
 * column name, the button that opens the column's summary. A click that ends
 * a text selection selects only.
 */
export function installGlimpseRowClicks(root: HTMLElement = document.body): void {
  root.addEventListener('click', event => {
    const target = event.target;
    if (!(target instanceof Element) || target.closest('.vireolib-glimpse-name')) {
      return;
    }
    const row = target.closest('.vireolib-glimpse-row');
    const name = row?.querySelector<HTMLButtonElement>('.vireolib-glimpse-name');
    const selection = window.getSelection();
    if (name && !name.disabled && (!selection || selection.isCollapsed)) {
      name.click();
    }
  });
}

/** Put `text` on the clipboard; resolves to whether it worked. */
export async function copyToClipboard(text: string): Promise<boolean> {
  if (navigator.clipboard && window.isSecureContext) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (err) {
      // fall back to the selection below
    }
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } catch (err) {
    ok = false;
  }
  area.remove();
  return ok;
}

export class VroCopyButtonModel extends DOMWidgetModel {
  defaults(): any {
    return {
      ...super.defaults(),
      _model_name: 'VroCopyButtonModel',
      _view_name: 'VroCopyButtonView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      text: '',
      description: 'Copy to clipboard',
      copied_description: 'Copied'
    };
  }
}

/** A button that copies its model's text to the clipboard. */
export class VroCopyButtonView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('vireolib-copy-button');
    this.button = document.createElement('button');
    this.button.className = 'jupyter-button widget-button vireolib-button-secondary-outline';
    this.el.appendChild(this.button);
    this.button.addEventListener('click', () => this.copy());
    this.listenTo(this.model, 'change:description', this.update);
    this.update();
  }

  update(): void {
    this.button.textContent = this.model.get('description');
  }

  private async copy(): Promise<void> {
    const ok = await copyToClipboard(this.model.get('text'));
    this.send({ event: 'copied', ok });
    if (ok) {
      this.button.textContent = this.model.get('copied_description');
      window.setTimeout(() => this.update(), 1500);
    }
  }

  private button!: HTMLButtonElement;
}
