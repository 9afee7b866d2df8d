// The data grid: a Lumino DataGrid whose rows are fetched from the kernel in
// blocks, only for the part of the frame that is being drawn.
import {
  DOMWidgetModel,
  DOMWidgetView,
  ISerializers
} from '@jupyter-widgets/base';
import {
  BasicKeyHandler,
  BasicMouseHandler,
  BasicSelectionModel,
  CellRenderer,
  DataGrid,
  DataModel,
  RendererMap,
  TextRenderer
} from '@lumino/datagrid';
import { MessageLoop } from '@lumino/messaging';
import { Widget } from '@lumino/widgets';

import { findCell } from './cellwriter';
import { MODULE_NAME, MODULE_VERSION } from './version';

const BLOCK_ROWS = 200;
const MAX_CACHED_BLOCKS = 60;
const ROW_HEIGHT = 22;
const HEADER_ROWS = 2;
const SCROLLBAR = 16;
const DEFAULT_VISIBLE_ROWS = 15;
const MAX_SELECTION_ROWS = 10000;

type Cell = null | boolean | number | string;

interface IColumn {
  name: string;
  dtype: string;
  position: number;
}

interface IHeader {
  version: number;
  row_count: number;
  column_count: number;
  index_name: string;
  columns: IColumn[];
}

interface IBlock {
  index: Cell[];
  columns: Cell[][];
}

const NUMERIC_DTYPE = /^(u?int|float|Int|UInt|Float|complex)/;

/** How pandas shows a missing value of a column of this data type. */
function missingText(dtype: string): string {
  if (/^(datetime|timedelta|period)/.test(dtype)) {
    return 'NaT';
  }
  if (/^(Int|UInt|Float|boolean|string)/.test(dtype)) {
    return '<NA>';
  }
  return 'NaN';
}

function cellText(value: Cell, float = false, missing = 'NaN'): string {
  if (value === null || value === undefined) {
    return missing;
  }
  if (float && typeof value === 'number' && Number.isInteger(value)) {
    return value.toFixed(1); // 3.0 stays a float to the reader
  }
  return String(value);
}

const FLOAT_DTYPE = /^(float|Float)/;

/**
 * The rows of the shown frame, held in blocks of BLOCK_ROWS rows. A block that
 * the grid needs and does not have yet is asked from the kernel; until it
 * comes, its cells are drawn empty.
 */
export class BlockDataModel extends DataModel {
  constructor(request: (start: number, end: number, version: number) => void) {
    super();
    this.request = request;
  }

  header: IHeader = {
    version: 0,
    row_count: 0,
    column_count: 0,
    index_name: '',
    columns: []
  };

  setHeader(header: IHeader): void {
    this.header = header;
    this.blocks.clear();
    this.pending.clear();
    this.emitChanged({ type: 'model-reset' });
  }

  rowCount(region: DataModel.RowRegion): number {
    return region === 'body' ? this.header.row_count : HEADER_ROWS;
  }

  columnCount(region: DataModel.ColumnRegion): number {
    return region === 'body' ? this.header.columns.length : 1;
  }

  data(region: DataModel.CellRegion, row: number, column: number): any {
    if (region === 'column-header') {
      const col = this.header.columns[column];
      return col ? (row === 0 ? col.name : col.dtype) : '';
    }
    if (region === 'corner-header') {
      return row === 0 ? this.header.index_name : '';
    }
    this.notePainted(row);
    const block = this.blockOf(row);
    if (!block) {
      return '';
    }
    const offset = row % BLOCK_ROWS;
    if (region === 'row-header') {
      return cellText(block.index[offset]);
    }
    const values = block.columns[column];
    return values ? values[offset] : '';
  }

  metadata(region: DataModel.CellRegion, row: number, column: number): DataModel.Metadata {
    if (region === 'body') {
      const col = this.header.columns[column];
      return {
        numeric: !!col && NUMERIC_DTYPE.test(col.dtype),
        float: !!col && FLOAT_DTYPE.test(col.dtype),
        missing: col ? missingText(col.dtype) : 'NaN'
      };
    }
    return {};
  }

  /** The loaded value of a body cell, or undefined when not loaded. */
  value(row: number, column: number): Cell | undefined {
    const block = this.blockOf(row, false);
    return block ? block.columns[column]?.[row % BLOCK_ROWS] : undefined;
  }

  isLoaded(row: number): boolean {
    return this.blocks.has(Math.floor(row / BLOCK_ROWS));
  }

  loadedRows(): number {
    let count = 0;
    this.blocks.forEach(block => (count += block.index.length));
    return count;
  }

  /** Take a block that the kernel sent. */
  receive(msg: any): void {
    if (msg.version !== this.header.version) {
      return;
    }
    const number = Math.floor(msg.start / BLOCK_ROWS);
    this.pending.delete(number);
    this.blocks.set(number, { index: msg.index, columns: msg.columns });
    while (this.blocks.size > MAX_CACHED_BLOCKS) {
      const oldest = this.blocks.keys().next().value as number;
      this.blocks.delete(oldest);
    }
    const rowSpan = msg.end - msg.start;
    if (rowSpan > 0) {
      this.emitChanged({
        type: 'cells-changed',
        region: 'body',
        row: msg.start,
        column: 0,
        rowSpan,
        columnSpan: Math.max(1, this.header.columns.length)
      });
      this.emitChanged({
        type: 'cells-changed',
        region: 'row-header',
        row: msg.start,
        column: 0,
        rowSpan,
        columnSpan: 1
      });
    }
  }

  /** Rows the grid drew since the last call: [first, last, all loaded]. */
  takePainted(): [number, number, boolean] | null {
    if (this.paintedFirst < 0) {
      return null;
    }
    const result: [number, number, boolean] = [this.paintedFirst, this.paintedLast, this.paintedAllLoaded];
    this.paintedFirst = -1;
    this.paintedLast = -1;
    this.paintedAllLoaded = true;
    return result;
  }

  onPainted: (() => void) | null = null;

  private blockOf(row: number, fetch = true): IBlock | undefined {
    const number = Math.floor(row / BLOCK_ROWS);
    const block = this.blocks.get(number);
    if (!block && fetch && !this.pending.has(number)) {
      this.pending.add(number);
      const start = number * BLOCK_ROWS;
      const end = Math.min(start + BLOCK_ROWS, this.header.row_count);
      this.request(start, end, this.header.version);
    }
    return block;
  }

  private notePainted(row: number): void {
    if (this.paintedFirst < 0 || row < this.paintedFirst) {
      this.paintedFirst = row;
    }
    if (row > this.paintedLast) {
      this.paintedLast = row;
    }
    if (!this.isLoaded(row)) {
      this.paintedAllLoaded = false;
    }
    if (!this.paintScheduled) {
      this.paintScheduled = true;
      requestAnimationFrame(() => {
        this.paintScheduled = false;
        if (this.onPainted) {
          this.onPainted();
        }
      });
    }
  }

  private request: (start: number, end: number, version: number) => void;
  private blocks = new Map<number, IBlock>();
  private pending = new Set<number>();
  private paintedFirst = -1;
  private paintedLast = -1;
  private paintedAllLoaded = true;
  private paintScheduled = false;
}

/** A DataGrid that can be told to repaint everything. */
class VroDataGrid extends DataGrid {
  repaintAll(): void {
    this.repaintContent();
    this.repaintOverlay();
  }
}

export class VroGridModel extends DOMWidgetModel {
  defaults(): any {
    return {
      ...super.defaults(),
      _model_name: 'VroGridModel',
      _view_name: 'VroGridView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      header: {},
      grid_options: {},
      show_toolbar: false
    };
  }

  static serializers: ISerializers = {
    ...DOMWidgetModel.serializers
  };

  /** The cell's code before the interface took it over (this browser's record). */
  initialUserCode: string | null = null;
}

export class VroGridView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('vireolib-grid');
    this.dataModel = new BlockDataModel((start, end, version) =>
      this.send({ type: 'request_rows', start, end, version })
    );
    this.dataModel.onPainted = () => this.reportPainted();

    const grid = new VroDataGrid({
      defaultSizes: {
        rowHeight: ROW_HEIGHT,
        columnWidth: 110,
        rowHeaderWidth: 64,
        columnHeaderHeight: ROW_HEIGHT
      },
      headerVisibility: 'all',
      style: {
        ...DataGrid.defaultStyle,
        voidColor: '#ffffff',
        headerBackgroundColor: '#f3f3f3',
        gridLineColor: 'rgba(0, 0, 0, 0.12)',
        headerGridLineColor: 'rgba(0, 0, 0, 0.2)'
      }
    });
    grid.addClass('vireolib-datagrid');
    grid.dataModel = this.dataModel;
    grid.keyHandler = new BasicKeyHandler();
    grid.mouseHandler = new BasicMouseHandler();
    grid.selectionModel = new BasicSelectionModel({
      dataModel: this.dataModel,
      selectionMode: 'row'
    });
    grid.selectionModel.changed.connect(this.onSelectionChanged, this);
    const bodyRenderer = new TextRenderer({
      font: '12px sans-serif',
      textColor: ({ value }: CellRenderer.CellConfig) => (value === null ? '#999999' : '#222222'),
      horizontalAlignment: ({ metadata }: CellRenderer.CellConfig) =>
        metadata && metadata.numeric ? 'right' : 'left',
      format: ({ value, metadata }: CellRenderer.CellConfig) =>
        cellText(value, !!(metadata && metadata.float), metadata && metadata.missing ? metadata.missing : 'NaN')
    });
    grid.cellRenderers = new RendererMap({
      'column-header': new TextRenderer({
        font: ({ row }: CellRenderer.CellConfig) =>
          row === 0 ? 'bold 12px sans-serif' : 'italic 11px sans-serif',
        textColor: ({ row }: CellRenderer.CellConfig) => (row === 0 ? '#111111' : '#666666')
      }),
      'corner-header': new TextRenderer({ font: 'bold 12px sans-serif', textColor: '#111111' }),
      'row-header': new TextRenderer({ font: '12px sans-serif', textColor: '#555555' })
    }, bodyRenderer);
    this.grid = grid;

    // the grid's own box: its height follows the rows to show (the widget's
    // element itself belongs to the ipywidgets layout)
    this.box = document.createElement('div');
    this.box.className = 'vireolib-grid-box';
    this.el.appendChild(this.box);

    this.popup = document.createElement('div');
    this.popup.className = 'vireolib-grid-cell-popup vireolib-hidden';
    this.el.appendChild(this.popup);

    grid.node.addEventListener('mousedown', this.onMouseDown, true);
    grid.node.addEventListener('click', this.onClick, true);
    grid.node.addEventListener('dblclick', this.onDoubleClick, true);

    // where a cell is drawn on the page (used by automated browser tests)
    (this.el as any).vroCellCenter = (region: string, row: number, column: number) => this.cellCenter(region, row, column);

    this.listenTo(this.model, 'change:header', this.onHeader);
    this.listenTo(this.model, 'change:grid_options', this.resizeToRows);
    this.listenTo(this.model, 'msg:custom', this.onKernelMessage);
    this.onHeader();

    this.displayed.then(() => {
      if (!this.grid.isAttached && this.el.isConnected) {
        Widget.attach(this.grid, this.box);
      }
      this.fit();
      this.resizeObserver = new ResizeObserver(() => this.fit());
      this.resizeObserver.observe(this.box);
      this.send({ type: 'vro_grid_rendered' });
    });
  }

  remove(): any {
    if (this.resizeObserver) {
      this.resizeObserver.disconnect();
    }
    if (this.grid.isAttached) {
      Widget.detach(this.grid);
    }
    this.grid.dispose();
    return super.remove();
  }

  /** Redraw after the grid was hidden, shown or resized. */
  fit(): void {
    if (!this.grid.isAttached) {
      return;
    }
    MessageLoop.sendMessage(this.grid, Widget.ResizeMessage.UnknownSize);
    this.grid.repaintAll();
  }

  /** Page coordinates of the centre of a cell ("column-header" or "body"). */
  cellCenter(region: string, row: number, column: number): { x: number; y: number } {
    const viewport = this.grid.node.querySelector('.lm-DataGrid-viewport') as HTMLElement;
    const rect = (viewport || this.grid.node).getBoundingClientRect();
    let x = rect.left + this.grid.headerWidth - this.grid.scrollX;
    for (let i = 0; i < column; i++) {
      x += this.grid.columnSize('body', i);
    }
    x += this.grid.columnSize('body', column) / 2;
    const y =
      region === 'column-header'
        ? rect.top + row * ROW_HEIGHT + ROW_HEIGHT / 2
        : rect.top + this.grid.headerHeight + row * ROW_HEIGHT - this.grid.scrollY + ROW_HEIGHT / 2;
    return { x, y };
  }

  private onHeader(): void {
    const header = this.model.get('header') as IHeader;
    if (!header || header.columns === undefined) {
      return;
    }
    this.dataModel.setHeader(header);
    this.widened.clear();
    header.columns.forEach((col, i) => {
      const chars = Math.max(col.name.length, col.dtype.length);
      this.grid.resizeColumn('body', i, Math.min(300, Math.max(64, chars * 8 + 20)));
    });
    this.el.dataset.vroRowCount = String(header.row_count);
    this.el.dataset.vroColumns = header.columns.map(c => c.name).join('\u001f');
    this.el.dataset.vroVersion = String(header.version);
    this.el.dataset.vroPainted = '';
    this.closePopup();
    this.resizeToRows();
  }

  private resizeToRows(): void {
    const options = (this.model.get('grid_options') || {}) as any;
    const rows = this.dataModel.header.row_count;
    const min = Number(options.minVisibleRows) || 1;
    const max = Number(options.maxVisibleRows) || DEFAULT_VISIBLE_ROWS;
    const shown = Math.max(1, Math.min(Math.max(rows, min), Math.max(min, max)));
    const height = (shown + HEADER_ROWS) * ROW_HEIGHT + SCROLLBAR + 2;
    this.box.style.height = `${height}px`;
    this.fit();
  }

  private onKernelMessage(msg: any): void {
    if (!msg || typeof msg !== 'object') {
      return;
    }
    if (msg.type === 'rows') {
      this.dataModel.receive(msg);
      this.widenColumns(msg);
      this.el.dataset.vroLoadedRows = String(this.dataModel.loadedRows());
    } else if (msg.type === 'refresh') {
      this.fit();
    } else if (msg.type === 'vro_live_code_export') {
      this.writeCodeExport(msg);
    }
  }

  /** Put the exported code into the notebook cell that shows this grid. */
  private writeCodeExport(msg: any): void {
    const cell = findCell(this.el);
    if (!cell) {
      return;
    }
    const model = this.model as VroGridModel;
    if (msg.initial_user_code === '' && model.initialUserCode === null) {
      // the kernel does not know the cell's own code yet: report it before
      // anything is written into the cell
      model.initialUserCode = cell.getSource();
      this.send({ type: 'vro_initial_user_code', initial_user_code: model.initialUserCode });
    } else if (typeof msg.initial_user_code === 'string' && msg.initial_user_code !== '') {
      model.initialUserCode = msg.initial_user_code;
    }
    const code = typeof msg.code_export === 'string' ? msg.code_export : '';
    if (code !== '') {
      cell.setSource(code);
    } else if (model.initialUserCode !== null) {
      cell.setSource(model.initialUserCode);
    }
  }

  private widenColumns(msg: any): void {
    if (msg.version !== this.dataModel.header.version) {
      return;
    }
    const columns: Cell[][] = msg.columns || [];
    columns.forEach((values, i) => {
      if (this.widened.has(i)) {
        return;
      }
      this.widened.add(i);
      let chars = 0;
      for (let r = 0; r < Math.min(values.length, 50); r++) {
        chars = Math.max(chars, cellText(values[r]).length);
      }
      const width = Math.min(300, chars * 7 + 16);
      if (width > this.grid.columnSize('body', i)) {
        this.grid.resizeColumn('body', i, width);
      }
    });
    const index: Cell[] = msg.index || [];
    let chars = 0;
    for (let r = 0; r < Math.min(index.length, 50); r++) {
      chars = Math.max(chars, cellText(index[r]).length);
    }
    chars = Math.max(chars, this.dataModel.header.index_name.length, String(this.dataModel.header.row_count).length);
    this.grid.resizeColumn('row-header', 0, Math.min(220, Math.max(48, chars * 7 + 16)));
  }

  /**
   * Tell the page which rows are in view and whether their data is drawn:
   * data-vro-painted="first-last", data-vro-painted-loaded="true|false".
   */
  private reportPainted(): void {
    this.dataModel.takePainted();
    const rows = this.dataModel.header.row_count;
    if (!this.grid.isAttached || rows === 0) {
      this.el.dataset.vroPainted = '';
      this.el.dataset.vroPaintedLoaded = String(rows === 0);
      return;
    }
    const first = Math.min(rows - 1, Math.floor(this.grid.scrollY / ROW_HEIGHT));
    const shown = Math.max(1, Math.ceil((this.grid.viewportHeight - this.grid.headerHeight) / ROW_HEIGHT));
    const last = Math.min(rows - 1, first + shown - 1);
    let loaded = true;
    for (let r = first; r <= last; r += BLOCK_ROWS) {
      loaded = loaded && this.dataModel.isLoaded(r);
    }
    loaded = loaded && this.dataModel.isLoaded(last);
    this.el.dataset.vroPainted = `${first}-${last}`;
    this.el.dataset.vroPaintedLoaded = String(loaded);
  }

  private onMouseDown = (event: MouseEvent): void => {
    this.pressedAt = [event.clientX, event.clientY];
    const hit = this.grid.hitTest(event.clientX, event.clientY);
    const onEdge = hit.x < 5 || hit.width - hit.x < 5;
    if ((hit.region === 'column-header' || hit.region === 'corner-header') && !onEdge) {
      // a click on a column's name or type is an action, not a selection
      event.stopPropagation();
      event.preventDefault();
    }
  };

  private onClick = (event: MouseEvent): void => {
    const [x, y] = this.pressedAt;
    if (Math.abs(event.clientX - x) > 4 || Math.abs(event.clientY - y) > 4) {
      return; // a drag (resize or selection), not a click
    }
    const hit = this.grid.hitTest(event.clientX, event.clientY);
    if (hit.region !== 'column-header' || hit.x < 5 || hit.width - hit.x < 5) {
      return;
    }
    const col = this.dataModel.header.columns[hit.column];
    if (!col) {
      return;
    }
    this.send({
      type: hit.row === 0 ? 'vro_rename_column' : 'vro_change_dtype',
      field: col.name,
      column_position: col.position
    });
  };

  private onDoubleClick = (event: MouseEvent): void => {
    const hit = this.grid.hitTest(event.clientX, event.clientY);
    if (hit.region !== 'body') {
      return;
    }
    const value = this.dataModel.value(hit.row, hit.column);
    const col = this.dataModel.header.columns[hit.column];
    if (value === undefined || !col) {
      return;
    }
    event.stopPropagation();
    this.openPopup(event, col, value);
  };

  /** Show a cell's full text; selecting a part of it asks for suggestions. */
  private openPopup(event: MouseEvent, col: IColumn, value: Cell): void {
    const popup = this.popup;
    popup.textContent = '';
    const text = document.createElement('textarea');
    text.readOnly = true;
    text.className = 'vireolib-grid-cell-text';
    text.value = cellText(value);
    const hint = document.createElement('div');
    hint.className = 'vireolib-grid-cell-hint';
    hint.textContent = `${col.name}: select a part of the text to see what you can do with it`;
    const close = document.createElement('button');
    close.className = 'vireolib-grid-cell-close';
    close.textContent = '\u00d7';
    close.title = 'Close';
    close.addEventListener('click', () => this.closePopup());
    popup.append(hint, close, text);
    const box = this.el.getBoundingClientRect();
    popup.style.left = `${Math.max(0, Math.min(event.clientX - box.left, box.width - 320))}px`;
    popup.style.top = `${Math.max(0, Math.min(event.clientY - box.top + 8, box.height - 40))}px`;
    popup.classList.remove('vireolib-hidden');
    let lastSent = '';
    const report = () => {
      const start = text.selectionStart;
      const end = text.selectionEnd;
      if (end <= start) {
        return;
      }
      const selected = text.value.slice(start, end);
      if (selected === lastSent) {
        return;
      }
      lastSent = selected;
      this.send({
        type: 'vro_cell_text_selection',
        column_index: col.position + 1,
        selected_text: selected
      });
    };
    text.addEventListener('mouseup', report);
    text.addEventListener('keyup', report);
    text.addEventListener('keydown', (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        this.closePopup();
      }
    });
    text.focus();
  }

  private closePopup(): void {
    if (this.popup) {
      this.popup.classList.add('vireolib-hidden');
      this.popup.textContent = '';
    }
  }

  private onSelectionChanged(): void {
    if (this.selectionTimer) {
      clearTimeout(this.selectionTimer);
    }
    this.selectionTimer = window.setTimeout(() => {
      const rows = new Set<number>();
      const selectionModel = this.grid.selectionModel;
      if (selectionModel) {
        for (const range of selectionModel.selections()) {
          for (let r = range.r1; r <= range.r2 && rows.size < MAX_SELECTION_ROWS; r++) {
            if (r >= 0) {
              rows.add(r);
            }
          }
        }
      }
      this.send({ type: 'selection_changed', rows: Array.from(rows).sort((a, b) => a - b) });
    }, 100);
  }

  private grid!: VroDataGrid;
  private dataModel!: BlockDataModel;
  private popup!: HTMLDivElement;
  private box!: HTMLDivElement;
  private resizeObserver: ResizeObserver | null = null;
  private pressedAt: [number, number] = [0, 0];
  private widened = new Set<number>();
  private selectionTimer = 0;
}
