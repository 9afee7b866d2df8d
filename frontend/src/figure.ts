// The figure view: draws the figures of vireolib's views (plotly's
// FigureWidget protocol: the traits _widget_data/_widget_layout, the
// _py2js_* edits from the kernel and the _js2py_* events back to it) with the
// plotly.js of this extension, which the page loads once, on the first figure.
import {
  DOMWidgetModel,
  DOMWidgetView,
  ISerializers
} from '@jupyter-widgets/base';

import { MODULE_NAME, MODULE_VERSION } from './version';

type Plotly = any;
let plotlyPromise: Promise<Plotly> | null = null;

function loadPlotly(): Promise<Plotly> {
  if (!plotlyPromise) {
    plotlyPromise = import('plotly.js-dist-min').then(
      (module: any) => module.default ?? module
    );
  }
  return plotlyPromise;
}

// The kernel sends numeric arrays as {buffer, dtype, shape} with the values
// in a binary buffer, and removed properties as "_undefined_".
const ARRAY_TYPES: { [dtype: string]: any } = {
  int8: Int8Array,
  int16: Int16Array,
  int32: Int32Array,
  uint8: Uint8Array,
  uint16: Uint16Array,
  uint32: Uint32Array,
  float32: Float32Array,
  float64: Float64Array
};

function fromKernel(value: any): any {
  if (value === '_undefined_') {
    return undefined;
  }
  if (Array.isArray(value)) {
    return value.map(fromKernel);
  }
  if (value !== null && typeof value === 'object') {
    const buffer = value.buffer;
    if (
      ArrayBuffer.isView(buffer) &&
      ARRAY_TYPES[value.dtype] &&
      Object.keys(value).length === 3
    ) {
      const type = ARRAY_TYPES[value.dtype];
      const bytes = buffer.buffer.slice(
        buffer.byteOffset,
        buffer.byteOffset + buffer.byteLength
      );
      return new type(bytes);
    }
    const result: any = {};
    for (const key of Object.keys(value)) {
      result[key] = fromKernel(value[key]);
    }
    return result;
  }
  return value;
}

// plotly.js keeps (and changes) the objects it is given: each view draws copies
function copied(value: any): any {
  if (ArrayBuffer.isView(value)) {
    return (value as any).slice();
  }
  if (Array.isArray(value)) {
    return value.map(copied);
  }
  if (value !== null && typeof value === 'object') {
    const result: any = {};
    for (const key of Object.keys(value)) {
      result[key] = copied(value[key]);
    }
    return result;
  }
  return value;
}

const fromKernelSerializer = { deserialize: fromKernel };

export class VroFigureModel extends DOMWidgetModel {
  defaults(): any {
    return {
      ...super.defaults(),
      _model_name: 'VroFigureModel',
      _view_name: 'VroFigureView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      _widget_data: [],
      _widget_layout: {},
      _config: {}
    };
  }

  static serializers: ISerializers = {
    ...DOMWidgetModel.serializers,
    _widget_data: fromKernelSerializer,
    _widget_layout: fromKernelSerializer,
    _py2js_addTraces: fromKernelSerializer,
    _py2js_restyle: fromKernelSerializer,
    _py2js_relayout: fromKernelSerializer,
    _py2js_update: fromKernelSerializer,
    _py2js_animate: fromKernelSerializer
  };
}

let viewCount = 0;

// Each way, the plot area of a figure (where its data is drawn) is given at
// least this many pixels: a figure grows beyond the size it asks for, or the
// room of its box, rather than squeeze its data into a smear under its axis
// labels and legend.
const MIN_PLOT_AREA = 150;
// ... and each cell of a scatter matrix this many
const MIN_MATRIX_CELL = 100;
// a legend at the side that takes more than this share of the figure's width
// (long names) goes below the plot, where it takes no width from it
const MAX_SIDE_LEGEND_SHARE = 0.3;
// the height plotly gives a figure whose layout sets none
const DEFAULT_HEIGHT = 450;

type Size = { width?: number; height?: number };

// the width and height that a layout (or a layout edit) sets
function sizeOf(layout: any, size: Size): Size {
  const result = { ...size };
  for (const key of ['width', 'height'] as const) {
    if (layout && key in layout) {
      const value = layout[key];
      result[key] = typeof value === 'number' && value > 0 ? value : undefined;
    }
  }
  return result;
}

// One way (across or down) of a figure's plot area: its length and the share
// of the room inside the margins that it takes (the domain of its axis). A
// length may be negative: margins that take more than the figure (long tick
// labels, a legend below) leave the axes less than nothing.
type Way = { length: number; share: number };

// The plot area of a figure and the least length each way: the axes of the
// main subplot where the figure has x and y axes (the others are marginal
// plots beside it: count bars, a total distribution), the narrowest column
// and lowest row of a scatter matrix's cells, else all within the margins (a
// pie, a map, a 3D scene).
function plotArea(el: any): { ways: Way[]; least: number } {
  const full = el._fullLayout;
  const axis = (ax: any): Way | null =>
    ax && typeof ax._length === 'number' && Array.isArray(ax.domain)
      ? { length: ax._length, share: Math.max(ax.domain[1] - ax.domain[0], 0.01) }
      : null;
  const axes = (letter: string) =>
    Object.keys(full)
      .filter(key => new RegExp(`^${letter}axis\\d*$`).test(key))
      .map(key => axis(full[key]))
      .filter((way): way is Way => way !== null);
  // the way of several axes that needs the most room
  const tightest = (ways: Way[]): Way => ({
    length: Math.min(...ways.map(way => way.length)),
    share: Math.min(...ways.map(way => way.share))
  });
  if ((el._fullData || []).some((trace: any) => trace.type === 'splom')) {
    const [xs, ys] = [axes('x'), axes('y')];
    if (xs.length > 0 && ys.length > 0) {
      return { ways: [tightest(xs), tightest(ys)], least: MIN_MATRIX_CELL };
    }
  }
  const [x, y] = [axis(full.xaxis), axis(full.yaxis)];
  if (x && y && (full._subplots?.cartesian ?? []).includes('xy')) {
    return { ways: [x, y], least: MIN_PLOT_AREA };
  }
  return {
    ways: [
      { length: full._size.w, share: 1 },
      { length: full._size.h, share: 1 }
    ],
    least: MIN_PLOT_AREA
  };
}

export class VroFigureView extends DOMWidgetView {
  private plotly: Plotly = null;
  private removed = false;
  private readonly viewId = `vireolib-figure-${++viewCount}`;
  // the size the figure's layout asks for; unset ways follow the box's
  // width and plotly's default height
  private asked: Size = {};
  private fitting = false;
  private fitAgain = false;
  private fittedBox = '';
  private legendBelow = false;
  // the least width and height that held the legend in this fitting
  private legendRoom = [0, 0];
  private observer: ResizeObserver | null = null;

  // The view is handed to its box at once and draws itself afterwards: a box
  // that waited for plotly.js could be removed in the meantime (a new pair of
  // columns chosen, the cell run again), and ipywidgets' box then fails to
  // insert the late child.
  render(): void {
    this.el.classList.add('vireolib-figure');
    this.el.dataset.vroFitting = 'true';
    void this.draw();
  }

  private async draw(): Promise<void> {
    const plotly = await loadPlotly();
    if (this.removed) {
      return;
    }
    const model = this.model;
    const layout = copied(model.get('_widget_layout'));
    this.asked = sizeOf(layout, {});
    // drawn at once at the size it asks for in the room it has: left to
    // plotly, a figure without a height takes the height of its box, which
    // in a row is that of its neighbours (a slider's)
    const room = this.el.clientWidth;
    layout.width = this.asked.width ?? (room > 0 ? room : undefined);
    layout.height = this.asked.height ?? DEFAULT_HEIGHT;
    await plotly.newPlot(this.el, copied(model.get('_widget_data')), layout, copied(model.get('_config')));
    if (this.removed) {
      plotly.purge(this.el);
      return;
    }
    this.plotly = plotly;
    const el: any = this.el;
    el.on('plotly_click', (event: any) => this.sendPoints('plotly_click', event));
    el.on('plotly_selected', (event: any) => this.sendPoints('plotly_selected', event));
    el.on('plotly_deselect', () => this.sendPoints('plotly_deselect', null));
    // edits from the kernel carry a mark so that they are not reported back
    el.on('plotly_relayout', (data: any) => {
      if (!data[FROM_KERNEL]) {
        this.sendEdit('_js2py_relayout', { relayout_data: data });
      }
    });
    el.on('plotly_restyle', (data: any) => {
      if (!data[0][FROM_KERNEL]) {
        this.sendEdit('_js2py_restyle', { style_data: data[0], style_traces: data[1] });
      }
    });
    const edits: [string, (message: any) => Promise<void>][] = [
      ['_py2js_addTraces', m => plotly.addTraces(el, copied(m.trace_data))],
      ['_py2js_deleteTraces', m => plotly.deleteTraces(el, m.delete_inds)],
      ['_py2js_moveTraces', m => plotly.moveTraces(el, m.current_trace_inds, m.new_trace_inds)],
      ['_py2js_restyle', m => plotly.restyle(el, marked(m.restyle_data), m.restyle_traces)],
      ['_py2js_relayout', m => plotly.relayout(el, marked(m.relayout_data))],
      ['_py2js_update', m => plotly.update(el, marked(m.style_data), marked(m.layout_data), m.style_traces)],
      [
        '_py2js_animate',
        m =>
          plotly.animate(
            el,
            { data: copied(m.style_data), layout: copied(m.layout_data), traces: m.style_traces },
            m.animation_opts
          )
      ],
      ['_py2js_removeLayoutProps', m => plotly.relayout(el, marked(removals(m.remove_props)))],
      ['_py2js_removeTraceProps', m => plotly.restyle(el, marked(removals(m.remove_props)), m.remove_trace)]
    ];
    for (const [name, apply] of edits) {
      this.listenTo(model, `change:${name}`, () => this.applyEdit(model.get(name), apply));
    }
    // the room of the box changes with the window, the notebook's side
    // panels and the tab or section the figure lies in
    this.observer = new ResizeObserver(() => {
      // only a change of the room, not the figure's own new size
      if (this.boxSize() !== this.fittedBox) {
        void this.fit();
      }
    });
    this.observer.observe(this.el);
    await this.fit();
  }

  processLuminoMessage(msg: any): void {
    super.processLuminoMessage(msg);
    if (['after-attach', 'after-show', 'resize'].includes(msg.type)) {
      void this.fit();
    }
  }

  remove(): any {
    this.removed = true;
    this.observer?.disconnect();
    if (this.plotly) {
      this.plotly.purge(this.el);
    }
    return super.remove();
  }

  // Lays the figure out at the size it asks for (its width, else the width of
  // its box), grown until its plot area is MIN_PLOT_AREA each way and its
  // legend lies within it. Done again whenever the box or the figure changes.
  private async fit(): Promise<void> {
    const el: any = this.el;
    if (!this.plotly || this.removed || el.offsetParent === null || !el._fullLayout) {
      return; // not drawn yet, or hidden: fitted when it is shown
    }
    if (this.fitting) {
      this.fitAgain = true;
      return;
    }
    this.fitting = true;
    el.dataset.vroFitting = 'true';
    let refused: unknown = null;
    this.legendRoom = [0, 0];
    try {
      for (let pass = 0; pass < 3; pass++) {
        this.fitAgain = false;
        try {
          await this.placeLegend();
        } catch (error) {
          refused = error; // the legend below left the axes no room: grown below
        }
        // the margins (tick labels, titles, a legend below) depend on the
        // size the figure is laid out at: each round measures them anew
        // and asks for the size at which the plot area is its least, until
        // that holds
        for (let round = 0; round < 12 && !this.removed; round++) {
          const full = el._fullLayout;
          let { width, height } = this.targetSize();
          if (refused !== null) {
            // plotly refused the last size (it left the axes less than
            // nothing): a quarter beyond it where the area is short
            const { ways, least } = plotArea(el);
            const short = ways.map(way => !(way.length >= least));
            if (!short[0] && !short[1]) {
              short[1] = true;
            }
            width = short[0] ? Math.max(width, Math.ceil(full.width * 1.25)) : width;
            height = short[1] ? Math.max(height, Math.ceil(full.height * 1.25)) : height;
          } else if (Math.abs(width - full.width) < 1 && Math.abs(height - full.height) < 1) {
            break; // measured at this size, the plot area holds
          }
          try {
            // the view's own size, not an edit to report to the kernel
            await this.plotly.relayout(el, marked({ width, height }));
            refused = null;
          } catch (error) {
            refused = error;
          }
        }
        if (!this.fitAgain || this.removed || el.offsetParent === null) {
          break;
        }
      }
      if (refused !== null) {
        throw refused;
      }
    } catch (error) {
      // plotly refuses every size tried: the figure stays as drawn, and the
      // page says why
      console.warn('vireolib: a figure could not be fitted to its box', error);
    } finally {
      this.fittedBox = this.boxSize();
      this.fitting = false;
      delete el.dataset.vroFitting;
    }
  }

  // A legend at the right that takes a large share of the width (long
  // names) goes below the plot, across the figure's width; a legend that the
  // figure places itself stays where it is.
  private async placeLegend(): Promise<void> {
    const el: any = this.el;
    const full = el._fullLayout;
    const own = this.model.get('_widget_layout')?.legend ?? {};
    const legend = el.querySelector('.legend .bg');
    if (this.legendBelow || !legend || full.showlegend === false || ['orientation', 'x', 'y'].some(key => key in own)) {
      return;
    }
    const legendBox = legend.getBoundingClientRect();
    if (full.legend?.orientation !== 'v' || legendBox.width <= MAX_SIDE_LEGEND_SHARE * full.width) {
      return;
    }
    this.legendBelow = true;
    // the figure grows by the legend's height at once: below the plot, the
    // legend's entries (one a row, being long) would leave it no room
    await this.plotly.relayout(
      el,
      marked({
        height: Math.ceil(full.height + legendBox.height),
        'legend.orientation': 'h',
        'legend.x': 0,
        'legend.xanchor': 'left',
        'legend.yref': 'container',
        'legend.y': 0,
        'legend.yanchor': 'bottom'
      })
    );
  }

  private boxSize(): string {
    return `${this.el.clientWidth}x${this.el.clientHeight}`;
  }

  // The size to lay the figure out at: the size it asks for (its width, else
  // its box's), grown to where its plot area is the least each way: the
  // margins measured now (all that lies beside the plot area: tick labels,
  // titles, legend, marginal plots) and the plot area's share of the rest.
  private targetSize(): { width: number; height: number } {
    const el: any = this.el;
    const full = el._fullLayout;
    const { ways, least } = plotArea(el);
    const inside = [full._size.w, full._size.h];
    const [w, h] = [0, 1].map(i =>
      Math.ceil([full.width, full.height][i] - inside[i] + least / ways[i].share)
    );
    // a legend beyond the figure's edges is cut there (its background is
    // the part shown: a long legend scrolls within it): the figure grows by
    // what lies beyond, in width too (a legend below of long names)
    let beyond = [0, 0];
    const legend = el.querySelector('.legend .bg');
    const paper = el.querySelector('.main-svg');
    if (legend && paper) {
      const legendBox = legend.getBoundingClientRect();
      const paperBox = paper.getBoundingClientRect();
      beyond = [
        Math.max(0, paperBox.left - legendBox.left) + Math.max(0, legendBox.right - paperBox.right),
        Math.max(0, paperBox.top - legendBox.top) + Math.max(0, legendBox.bottom - paperBox.bottom)
      ];
    }
    // a size that left the legend cut is not asked for again within one
    // fitting (drawn wider, a legend of long names fits, and the box's room
    // alone would narrow it again)
    for (const i of [0, 1]) {
      if (beyond[i] > 0) {
        this.legendRoom[i] = Math.max(this.legendRoom[i], Math.ceil([full.width, full.height][i] + beyond[i]));
      }
    }
    const neededWidth = Math.max(w, this.legendRoom[0]);
    // in a row (beside a slider) the box takes the room the row leaves, not
    // the width of the figure drawn in it
    const parent = el.parentElement;
    if (parent && getComputedStyle(parent).display.endsWith('flex') && getComputedStyle(parent).flexDirection.startsWith('row')) {
      el.style.flex = '1 1 auto';
    }
    // the box never gets narrower than the figure needs (in a row it would
    // be squeezed), so the figure lies within it
    el.style.minWidth = `${neededWidth}px`;
    const room = el.clientWidth;
    const width = Math.max(this.asked.width ?? (room > 0 ? room : full.width), neededWidth);
    const height = Math.max(this.asked.height ?? DEFAULT_HEIGHT, h, this.legendRoom[1]);
    return { width, height };
  }

  private async applyEdit(message: any, apply: (message: any) => Promise<void>): Promise<void> {
    if (!message) {
      return;
    }
    // an edit that this view made itself (a zoom) is drawn already
    if (message.source_view_id !== this.viewId) {
      await apply(message);
      // a size set from the kernel is the figure's own from now on
      this.asked = sizeOf(message.relayout_data ?? message.layout_data, this.asked);
      if (Array.isArray(message.remove_props) && message.remove_trace === undefined) {
        for (const path of message.remove_props) {
          if (path.length === 1 && (path[0] === 'width' || path[0] === 'height')) {
            this.asked = { ...this.asked, [path[0]]: undefined };
          }
        }
      }
      void this.fit();
    }
    // the kernel counts an edit as done when a view answers it
    if (message.layout_edit_id !== undefined) {
      this.sendEdit('_js2py_layoutDelta', { layout_delta: {}, layout_edit_id: message.layout_edit_id });
    }
    if (message.trace_edit_id !== undefined) {
      this.sendEdit('_js2py_traceDeltas', { trace_deltas: [], trace_edit_id: message.trace_edit_id });
    }
  }

  private sendEdit(name: string, message: any): void {
    this.model.set(name, { ...message, source_view_id: this.viewId });
    this.touch();
  }

  private sendPoints(eventType: string, event: any): void {
    const points = (event && event.points) || [];
    const pointsMessage: any = {
      trace_indexes: points.map((p: any) => p.curveNumber),
      point_indexes: points.map((p: any) => p.pointNumber ?? p.pointNumbers),
      xs: points.map((p: any) => p.x),
      ys: points.map((p: any) => p.y)
    };
    const mouse = event && event.event;
    const message: any = { event_type: eventType, points: pointsMessage };
    if (mouse) {
      message.device_state = {
        alt: mouse.altKey,
        ctrl: mouse.ctrlKey,
        meta: mouse.metaKey,
        shift: mouse.shiftKey,
        button: mouse.button,
        buttons: mouse.buttons
      };
    }
    this.model.set('_js2py_pointsCallback', message);
    this.touch();
  }
}

const FROM_KERNEL = '_vireolibFromKernel';

function marked(edit: any): any {
  return { ...copied(edit || {}), [FROM_KERNEL]: true };
}

function removals(paths: (string | number)[][]): any {
  const removed: any = {};
  for (const path of paths) {
    removed[path.map(String).join('.')] = null;
  }
  return removed;
}
