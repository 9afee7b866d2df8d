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
// fitted widths never grow past these; a longer value is elided with "…"
const MAX_COLUMN_WIDTH = 320;
const MAX_INDEX_WIDTH = 220;
const MIN_COLUMN_WIDTH = 64;
// the room a text renderer leaves beside the text of a left- or right-aligned cell
const TEXT_PADDING = 14;
const BODY_FONT = '12px sans-serif';
const NAME_FONT = 'bold 12px sans-serif';
const DTYPE_FONT = 'italic 11px sans-serif';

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
  // per column, the values as pandas displays them (null: shown as they are)
  texts: ((string | null)[] | null)[];
}

/**
 * The values of a float column that came as a little-endian float64 buffer,
 * as the kernel would write them in JSON: null where missing (NaN), infinities
 * as their text.
 */
function floatCells(buffer: ArrayBuffer | ArrayBufferView): Cell[] {
  const view = ArrayBuffer.isView(buffer)
    ? new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength)
    : new DataView(buffer);
  const cells: Cell[] = new Array(view.byteLength / 8);
  for (let i = 0; i < cells.length; i++) {
    const v = view.getFloat64(8 * i, true);
    cells[i] = Number.isNaN(v) ? null : v === Infinity ? 'inf' : v === -Infinity ? '-inf' : v;
  }
  return cells;
}

// what joins the texts of a float column's values in a rows message
const TEXT_SEPARATOR = ',';

/**
 * The texts of a column in a rows message: the kernel joins those of a float
 * column into one text, with nothing between two separators for a missing
 * value (null: shown by its data type).
 */
function columnTexts(texts: string | (string | null)[] | null): (string | null)[] | null {
  if (typeof texts !== 'string') {
    return texts;
  }
  return texts.split(TEXT_SEPARATOR).map(text => (text === '' ? null : text));
}

function bytesOf(buffer: ArrayBuffer | ArrayBufferView): Uint8Array {
  return ArrayBuffer.isView(buffer)
    ? new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength)
    : new Uint8Array(buffer);
}

const BUFFER_TEXT = new TextDecoder();

/**
 * A column (or the row index, or the texts of a column) of a rows message as
 * a list of `count` cells, from the packed forms the kernel sends:
 * {"from": n} for the consecutive numbers n, n+1, …; {"separator": s,
 * "text": t} for texts joined by s; {"width": w, "buffer": k} for ASCII
 * characters in the buffer k, w per value, padded with spaces (all spaces:
 * missing). Lists and other forms pass as they are.
 */
function unpackCells(packed: any, count: number, buffers: (ArrayBuffer | ArrayBufferView)[]): any {
  if (packed === null || typeof packed !== 'object' || Array.isArray(packed)) {
    return packed;
  }
  if (typeof packed.from === 'number') {
    const cells: number[] = new Array(count);
    for (let i = 0; i < count; i++) {
      cells[i] = packed.from + i;
    }
    return cells;
  }
  if (typeof packed.separator === 'string' && typeof packed.text === 'string') {
    return packed.text.split(packed.separator);
  }
  if (typeof packed.buffer === 'number' && packed.width > 0 && buffers[packed.buffer]) {
    const text = BUFFER_TEXT.decode(bytesOf(buffers[packed.buffer]));
    const width: number = packed.width;
    const cells: (string | null)[] = new Array(Math.floor(text.length / width));
    for (let i = 0; i < cells.length; i++) {
      const cell = text.substr(i * width, width).trim();
      cells[i] = cell === '' ? null : cell;
    }
    return cells;
  }
  return packed;
}

/**
 * A rows message as lists of cells: the columns listed in `binary` taken from
 * their float64 buffers, the packed columns, row index and texts unpacked.
 */
function unpackRows(msg: any, buffers: (ArrayBuffer | ArrayBufferView)[]): any {
  const count = Math.max(0, (msg.end ?? 0) - (msg.start ?? 0));
  const columns = (msg.columns || []).map((cells: any) => unpackCells(cells, count, buffers));
  const binary: number[] = msg.binary || [];
  binary.forEach((column, i) => (columns[column] = floatCells(buffers[i])));
  const texts = (msg.texts || []).map((shown: any) => unpackCells(shown, count, buffers));
  return { ...msg, index: unpackCells(msg.index, count, buffers), columns, texts };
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
  if (typeof value === 'boolean') {
    return value ? 'True' : 'False'; // as Python writes them
  }
  if (float && typeof value === 'number' && Number.isInteger(value)) {
    return value.toFixed(1); // 3.0 stays a float to the reader
  }
  return String(value);
}

const FLOAT_DTYPE = /^(float|Float)/;

let measureContext: CanvasRenderingContext2D | null = null;

/** The width in pixels of a text drawn in a font. */
function textWidth(text: string, font: string): number {
  if (!measureContext) {
    measureContext = document.createElement('canvas').getContext('2d');
  }
  if (!measureContext) {
    return text.length * 7;
  }
  measureContext.font = font;
  return measureContext.measureText(text).width;
}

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

  /** The text a body cell shows (pandas' display of its value), or '' when not loaded. */
  text(row: number, column: number): string {
    const block = this.blockOf(row, false);
    if (!block) {
      return '';
    }
    const shown = block.texts[column]?.[row % BLOCK_ROWS];
    if (typeof shown === 'string') {
      return shown;
    }
    const col = this.header.columns[column];
    const value = block.columns[column]?.[row % BLOCK_ROWS];
    return value === undefined ? '' : cellText(value, !!col && FLOAT_DTYPE.test(col.dtype), col ? missingText(col.dtype) : 'NaN');
  }

  /** The text a row header shows, or '' when not loaded. */
  indexText(row: number): string {
    const block = this.blockOf(row, false);
    return block ? cellText(block.index[row % BLOCK_ROWS]) : '';
  }

  metadata(region: DataModel.CellRegion, row: number, column: number): DataModel.Metadata {
    if (region === 'body') {
      const col = this.header.columns[column];
      return { numeric: !!col && NUMERIC_DTYPE.test(col.dtype) };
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

  /**
   * Take a block that the kernel sent; `beforeDraw` runs once the block is
   * held and before the grid is told to draw it (the columns are fitted there,
   * so that no value is ever drawn in a column too narrow for it).
   */
  receive(msg: any, beforeDraw?: () => void): void {
    if (msg.version !== this.header.version) {
      return;
    }
    const number = Math.floor(msg.start / BLOCK_ROWS);
    this.pending.delete(number);
    this.blocks.set(number, { index: msg.index, columns: msg.columns, texts: (msg.texts || []).map(columnTexts) });
    while (this.blocks.size > MAX_CACHED_BLOCKS) {
      const oldest = this.blocks.keys().next().value as number;
      this.blocks.delete(oldest);
    }
    if (beforeDraw) {
      beforeDraw();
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

/** Whether a press on a header is on an edge where the grid's mouse handler resizes a column. */
function onResizeEdge(hit: DataGrid.HitTestResult): boolean {
  return (hit.column > 0 && hit.x <= 5) || hit.width - hit.x <= 6;
}

/** The rectangle that the cells drawn in one pass of the grid cover. */
interface IPendingCopy {
  source: HTMLCanvasElement | null;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

/**
 * A DataGrid that can be told to repaint everything, and that copies the
 * cells it draws in one pass to the screen at once.
 */
class VroDataGrid extends DataGrid {
  repaintAll(): void {
    this.repaintContent();
    this.repaintOverlay();
  }
}

// The grid draws each cell into its off-screen buffer and copies it to the
// screen on its own, a drawImage per cell. Where the page draws its canvases
// without a GPU, every copy takes a snapshot of the whole buffer: a first
// screen of a few hundred cells, drawn a few times while the interface comes
// up, held the page for most of a second. The cells of one pass (the body,
// the row headers, ...) lie side by side in the buffer, so they are copied
// together, in one drawImage of the rectangle they cover, before the grid
// draws its lines over them.
const baseGrid = DataGrid.prototype as any;
if (typeof baseGrid._drawCells === 'function' && typeof baseGrid._blitContent === 'function') {
  const vroGrid = VroDataGrid.prototype as any;
  vroGrid._drawCells = function (this: any, region: any): void {
    const pending: IPendingCopy = { source: null, x1: Infinity, y1: Infinity, x2: -Infinity, y2: -Infinity };
    this._vroPendingCopy = pending;
    try {
      baseGrid._drawCells.call(this, region);
    } finally {
      this._vroPendingCopy = null;
      if (pending.source && pending.x2 > pending.x1 && pending.y2 > pending.y1) {
        const { source, x1, y1, x2, y2 } = pending;
        baseGrid._blitContent.call(this, source, x1, y1, x2 - x1, y2 - y1, x1, y1);
      }
    }
  };
  vroGrid._blitContent = function (
    this: any, source: HTMLCanvasElement, x: number, y: number, w: number, h: number, dx: number, dy: number
  ): void {
    const pending: IPendingCopy | null = this._vroPendingCopy;
    if (pending && x === dx && y === dy && (pending.source === null || pending.source === source)) {
      if (w > 0 && h > 0) {
        pending.source = source;
        pending.x1 = Math.min(pending.x1, x);
        pending.y1 = Math.min(pending.y1, y);
        pending.x2 = Math.max(pending.x2, x + w);
        pending.y2 = Math.max(pending.y2, y + h);
      }
      return;
    }
    baseGrid._blitContent.call(this, source, x, y, w, h, dx, dy);
  };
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
    // a value wider than its column is elided with "…" on the side where it
    // is cut: numbers keep their last digits in place, texts their beginning
    const bodyRenderer = new TextRenderer({
      font: BODY_FONT,
      textColor: ({ value }: CellRenderer.CellConfig) => (value === null ? '#999999' : '#222222'),
      horizontalAlignment: ({ metadata }: CellRenderer.CellConfig) =>
        metadata && metadata.numeric ? 'right' : 'left',
      elideDirection: ({ metadata }: CellRenderer.CellConfig) =>
        metadata && metadata.numeric ? 'left' : 'right',
      format: ({ row, column }: CellRenderer.CellConfig) => this.dataModel.text(row, column)
    });
    grid.cellRenderers = new RendererMap({
      'column-header': new TextRenderer({
        font: ({ row }: CellRenderer.CellConfig) => (row === 0 ? NAME_FONT : DTYPE_FONT),
        textColor: ({ row }: CellRenderer.CellConfig) => (row === 0 ? '#111111' : '#666666'),
        elideDirection: 'right'
      }),
      'corner-header': new TextRenderer({ font: NAME_FONT, textColor: '#111111', elideDirection: 'right' }),
      'row-header': new TextRenderer({ font: BODY_FONT, textColor: '#555555', elideDirection: 'right' })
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
    grid.node.addEventListener('mousemove', this.onMouseMove);

    // where a cell is drawn on the page (used by automated browser tests)
    (this.el as any).vroCellCenter = (region: string, row: number, column: number) => this.cellCenter(region, row, column);
    // the text of a body cell, its drawn width and the room its column gives it
    (this.el as any).vroCellText = (row: number, column: number) => {
      const text = this.dataModel.text(row, column);
      return { text, width: textWidth(text, BODY_FONT), room: this.grid.columnSize('body', column) - TEXT_PADDING };
    };
    (this.el as any).vroColumnWidth = (column: number) => this.grid.columnSize('body', column);
    (this.el as any).vroIndexText = (row: number) => this.dataModel.indexText(row);

    this.listenTo(this.model, 'change:header', this.onHeader);
    this.listenTo(this.model, 'change:grid_options', this.resizeToRows);
    this.listenTo(this.model, 'msg:custom', this.onKernelMessage);
    this.onHeader();

    // The grid is put on the page and drawn in the next frame, not in the
    // task that builds the interface's views: that task is long enough
    // already, and the page would not answer the keyboard until both ended.
    // The kernel hears of the rendering at once, as the view is displayed:
    // it writes the cell's code then, which must not wait for the frame.
    this.displayed.then(() => {
      this.send({ type: 'vro_grid_rendered' });
      requestAnimationFrame(() => {
        if (this.grid.isDisposed) {
          return;
        }
        if (!this.grid.isAttached && this.el.isConnected) {
          Widget.attach(this.grid, this.box);
        }
        this.fitNow();
        this.resizeObserver = new ResizeObserver(() => this.fit());
        this.resizeObserver.observe(this.box);
      });
    });
  }

  remove(): any {
    if (this.resizeObserver) {
      this.resizeObserver.disconnect();
    }
    if (this.fitFrame) {
      cancelAnimationFrame(this.fitFrame);
      this.fitFrame = 0;
    }
    if (this.grid.isAttached) {
      if (this.grid.node.isConnected) {
        Widget.detach(this.grid);
      } else {
        // the page removed the output before the view (a cell run again):
        // Widget.detach refuses a node that is off the page, so tell the grid
        // itself that it is detached
        MessageLoop.sendMessage(this.grid, Widget.Msg.BeforeDetach);
        this.grid.node.remove();
        MessageLoop.sendMessage(this.grid, Widget.Msg.AfterDetach);
      }
    }
    this.grid.dispose();
    return super.remove();
  }

  /**
   * Redraw after the grid was hidden, shown or resized: once, in the next
   * frame, however often the page's layout changed until then (an interface
   * that appears is laid out a few times over).
   */
  fit(): void {
    if (this.fitFrame) {
      return;
    }
    this.fitFrame = requestAnimationFrame(() => {
      this.fitFrame = 0;
      this.fitNow();
    });
  }

  private fitNow(): void {
    if (!this.grid.isAttached || this.grid.isDisposed) {
      return;
    }
    // a grid that had no size yet is drawn whole by the resize itself
    const drawn = this.grid.viewportWidth > 0 && this.grid.viewportHeight > 0;
    MessageLoop.sendMessage(this.grid, Widget.ResizeMessage.UnknownSize);
    if (drawn) {
      this.grid.repaintAll();
    }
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
    // a new frame: every column is fitted anew, first to its name and data type
    this.fitted.clear();
    this.userSized.clear();
    header.columns.forEach((col, i) => {
      const width = Math.max(textWidth(col.name, NAME_FONT), textWidth(col.dtype, DTYPE_FONT));
      this.fitColumn('body', i, width, MAX_COLUMN_WIDTH, MIN_COLUMN_WIDTH);
    });
    this.fitColumn('row-header', 0, textWidth(header.index_name, NAME_FONT), MAX_INDEX_WIDTH, 48);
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
    // as tall as the rows of the frame, up to the rows to show: a short frame
    // gets no empty space below its last row
    const shown = Math.max(1, Math.min(rows, Math.max(min, max)));
    const height = (shown + HEADER_ROWS) * ROW_HEIGHT + SCROLLBAR + 2;
    this.box.style.height = `${height}px`;
    this.fit();
  }

  private onKernelMessage(msg: any, buffers?: (ArrayBuffer | ArrayBufferView)[]): void {
    if (!msg || typeof msg !== 'object') {
      return;
    }
    if (msg.type === 'rows') {
      // draws the grid has queued still show the cells without this block;
      // then the new widths are queued before the draw of the new values
      MessageLoop.flush();
      const rows = unpackRows(msg, buffers || []);
      this.dataModel.receive(rows, () => this.fitToBlock(rows));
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

  /** Widen the columns (up to a cap) so that the values of a block that came show whole. */
  private fitToBlock(msg: any): void {
    if (msg.version !== this.dataModel.header.version) {
      return;
    }
    const start: number = msg.start;
    const end: number = msg.end;
    const widest = (textOf: (row: number) => string): number => {
      // only the longest texts can be the widest: measure those
      let longest = 0;
      for (let r = start; r < end; r++) {
        longest = Math.max(longest, textOf(r).length);
      }
      let width = 0;
      for (let r = start; r < end; r++) {
        const text = textOf(r);
        if (text.length >= longest * 0.75) {
          width = Math.max(width, textWidth(text, BODY_FONT));
        }
      }
      return width;
    };
    this.dataModel.header.columns.forEach((_col, i) =>
      this.fitColumn('body', i, widest(r => this.dataModel.text(r, i)), MAX_COLUMN_WIDTH)
    );
    const rowCount = String(this.dataModel.header.row_count - 1);
    const index = Math.max(widest(r => this.dataModel.indexText(r)), textWidth(rowCount, BODY_FONT));
    this.fitColumn('row-header', 0, index, MAX_INDEX_WIDTH);
  }

  /**
   * Widen a column to show a text of this width, up to `cap`; a column not
   * fitted yet (in this frame) gets at least `least`. A column whose width the
   * user dragged keeps it until the frame changes.
   */
  private fitColumn(region: 'body' | 'row-header', column: number, width: number, cap: number, least = 0): void {
    const key = `${region}:${column}`;
    if (this.userSized.has(key)) {
      return;
    }
    const current = this.fitted.get(key) ?? least;
    const wanted = Math.min(cap, Math.max(current, Math.ceil(width) + TEXT_PADDING + 2));
    if (wanted !== this.fitted.get(key)) {
      // (the grid applies a new width a moment later)
      this.grid.resizeColumn(region, column, wanted);
      this.fitted.set(key, wanted);
    }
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
    // the row under the last pixel of the page (the scroll position need not
    // be a row's top: at the end it is a pixel short of one)
    const page = Math.max(1, this.grid.viewportHeight - this.grid.headerHeight);
    const last = Math.max(first, Math.min(rows - 1, Math.floor((this.grid.scrollY + page - 1) / ROW_HEIGHT)));
    let loaded = true;
    for (let r = first; r <= last; r += BLOCK_ROWS) {
      loaded = loaded && this.dataModel.isLoaded(r);
    }
    loaded = loaded && this.dataModel.isLoaded(last);
    this.el.dataset.vroPainted = `${first}-${last}`;
    this.el.dataset.vroPaintedLoaded = String(loaded);
  }

  /**
   * Whether the pointer is over the cells the grid draws. The grid's hit test
   * runs on past the right and bottom edges of what is in view: over the
   * scrollbars beside the header rows it names a header that is not drawn.
   */
  private inView(event: MouseEvent): boolean {
    const viewport = this.grid.viewport.node;
    if (!(event.target instanceof Node) || !viewport.contains(event.target)) {
      return false;
    }
    const rect = viewport.getBoundingClientRect();
    return (
      event.clientX >= rect.left &&
      event.clientX < rect.right &&
      event.clientY >= rect.top &&
      event.clientY < rect.bottom
    );
  }

  /** A cell whose text does not fit shows it whole on hover. */
  private onMouseMove = (event: MouseEvent): void => {
    if (event.buttons) {
      return;
    }
    if (!this.inView(event)) {
      if (this.grid.node.title !== '') {
        this.grid.node.title = '';
      }
      return;
    }
    const hit = this.grid.hitTest(event.clientX, event.clientY);
    let text = '';
    let font = BODY_FONT;
    if (hit.region === 'body') {
      text = this.dataModel.text(hit.row, hit.column);
    } else if (hit.region === 'row-header') {
      text = this.dataModel.indexText(hit.row);
    } else if (hit.region === 'column-header') {
      const col = this.dataModel.header.columns[hit.column];
      text = col ? (hit.row === 0 ? col.name : col.dtype) : '';
      font = hit.row === 0 ? NAME_FONT : DTYPE_FONT;
    }
    const title = text !== '' && textWidth(text, font) > hit.width - TEXT_PADDING ? text : '';
    if (this.grid.node.title !== title) {
      this.grid.node.title = title;
    }
  };

  private onMouseDown = (event: MouseEvent): void => {
    this.pressedAt = [event.clientX, event.clientY];
    // a press on a scrollbar (or beside the cells) is the scrollbar's own
    this.pressedInView = this.inView(event);
    if (!this.pressedInView) {
      return;
    }
    const hit = this.grid.hitTest(event.clientX, event.clientY);
    const onEdge = onResizeEdge(hit);
    if (onEdge && (hit.region === 'column-header' || hit.region === 'corner-header')) {
      // the user sizes this column from now on
      const column = hit.column > 0 && hit.x <= 5 ? hit.column - 1 : hit.column;
      this.userSized.add(hit.region === 'column-header' ? `body:${column}` : 'row-header:0');
    }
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
    if (!this.pressedInView || !this.inView(event)) {
      return; // only a header in view is clicked
    }
    const hit = this.grid.hitTest(event.clientX, event.clientY);
    if (hit.region !== 'column-header' || onResizeEdge(hit)) {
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
    if (!this.inView(event)) {
      return;
    }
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
    this.openPopup(event, col, value, this.dataModel.text(hit.row, hit.column));
  };

  /** Show a cell's full text; selecting a part of it asks for suggestions. */
  private openPopup(event: MouseEvent, col: IColumn, value: Cell, shown: string): void {
    const popup = this.popup;
    popup.textContent = '';
    const text = document.createElement('textarea');
    text.readOnly = true;
    text.className = 'vireolib-grid-cell-text';
    // the exact value; a missing one as the cell writes it ("None", "NaT", ...)
    text.value = value === null ? shown : cellText(value, FLOAT_DTYPE.test(col.dtype));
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
  private fitFrame = 0;
  private pressedAt: [number, number] = [0, 0];
  private pressedInView = false;
  // the width each column was last fitted to ("body:3", "row-header:0")
  private fitted = new Map<string, number>();
  private userSized = new Set<string>();
  private selectionTimer = 0;
}
