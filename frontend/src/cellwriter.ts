// Writing code into the notebook cell whose output shows a widget.
import { INotebookTracker } from '@jupyterlab/notebook';

let tracker: INotebookTracker | null = null;

export function setNotebookTracker(value: INotebookTracker | null): void {
  tracker = value;
}

export interface ICellHandle {
  getSource(): string;
  setSource(text: string): void;
}

/**
 * The notebook cell whose DOM holds `node` (a widget view inside the
 * cell's output), or null when the node is not inside a notebook cell.
 */
export function findCell(node: HTMLElement): ICellHandle | null {
  if (!tracker) {
    return null;
  }
  let found: ICellHandle | null = null;
  tracker.forEach(panel => {
    if (found) {
      return;
    }
    for (const cell of panel.content.widgets) {
      if (cell.model.type === 'code' && cell.node.contains(node)) {
        const shared = cell.model.sharedModel;
        found = {
          getSource: () => shared.getSource(),
          setSource: (text: string) => {
            if (shared.getSource() !== text) {
              shared.setSource(text);
            }
          }
        };
        return;
      }
    }
  });
  return found;
}
