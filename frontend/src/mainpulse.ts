// The main-thread trigger: the browser answers every message of the kernel
// with a message of its own, and each view says hello when it is shown, so
// the kernel handles a callback on its main thread.
import {
  DOMWidgetModel,
  DOMWidgetView,
  ISerializers,
  unpack_models
} from '@jupyter-widgets/base';

import { MODULE_NAME, MODULE_VERSION } from './version';

export class VroMainpulseModel extends DOMWidgetModel {
  defaults(): any {
    return {
      ...super.defaults(),
      _model_name: 'VroMainpulseModel',
      _view_name: 'VroMainpulseView',
      _model_module: MODULE_NAME,
      _view_module: MODULE_NAME,
      _model_module_version: MODULE_VERSION,
      _view_module_version: MODULE_VERSION,
      children: [],
      box_style: ''
    };
  }

  static serializers: ISerializers = {
    ...DOMWidgetModel.serializers,
    children: { deserialize: unpack_models }
  };
}

export class VroMainpulseView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('vireolib-mainpulse');
    liveViews(this.model).push(this);
    this.listenTo(this.model, 'msg:custom', this.onKernelMessage);
    // one message per displayed view
    this.send({ event: 'displayed' });
  }

  remove(): any {
    const views = liveViews(this.model);
    const at = views.indexOf(this);
    if (at >= 0) {
      views.splice(at, 1);
    }
    return super.remove();
  }

  private onKernelMessage(): void {
    // one answer per kernel message, however many views show the widget
    if (liveViews(this.model)[0] === this) {
      this.send({ event: 'echo' });
    }
  }
}

function liveViews(model: any): VroMainpulseView[] {
  if (!model._vroLiveViews) {
    model._vroLiveViews = [];
  }
  return model._vroLiveViews;
}
