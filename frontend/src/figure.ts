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

export class VroFigureView extends DOMWidgetView {
  private plotly: Plotly = null;
  private removed = false;
  private readonly viewId = `vireolib-figure-${++viewCount}`;

  // The view is handed to its box at once and draws itself afterwards: a box
  // that waited for plotly.js could be removed in the meantime (a new pair of
  // columns chosen, the cell run again), and ipywidgets' box then fails to
  // insert the late child.
  render(): void {
    this.el.classList.add('vireolib-figure');
    void this.draw();
  }

  private async draw(): Promise<void> {
    const plotly = await loadPlotly();
    if (this.removed) {
      return;
    }
    const model = this.model;
    await plotly.newPlot(
      this.el,
      copied(model.get('_widget_data')),
      copied(model.get('_widget_layout')),
      copied(model.get('_config'))
    );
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
    this.resize();
  }

  processLuminoMessage(msg: any): void {
    super.processLuminoMessage(msg);
    if (['after-attach', 'after-show', 'resize'].includes(msg.type)) {
      this.resize();
    }
  }

  remove(): any {
    this.removed = true;
    if (this.plotly) {
      this.plotly.purge(this.el);
    }
    return super.remove();
  }

  private resize(): void {
    if (this.plotly && this.el.offsetParent !== null) {
      this.plotly.Plots.resize(this.el);
    }
  }

  private async applyEdit(message: any, apply: (message: any) => Promise<void>): Promise<void> {
    if (!message) {
      return;
    }
    // an edit that this view made itself (a zoom) is drawn already
    if (message.source_view_id !== this.viewId) {
      await apply(message);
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
