// The JupyterLab / Notebook 7 extension of vireolib: registers the widget
// module "vireolib" and installs the page-wide helpers.
import {
  JupyterFrontEnd,
  JupyterFrontEndPlugin
} from '@jupyterlab/application';
import { IJupyterWidgetRegistry } from '@jupyter-widgets/base';
import { INotebookTracker } from '@jupyterlab/notebook';

import { setNotebookTracker } from './cellwriter';
import { VroChoiceListView } from './choicelist';
import { VroFigureModel, VroFigureView } from './figure';
import { VroGridModel, VroGridView } from './grid';
import {
  VroCopyButtonModel,
  VroCopyButtonView,
  VroFocusPointView,
  installFocusAfterInit,
  installGlimpseRowClicks,
  installInputWatch,
  installKeyboardBoundary
} from './helpers';
import { VroMainpulseModel, VroMainpulseView } from './mainpulse';
import { VroSingleselectView } from './singleselect';
import { VroComboboxView, VroTextView } from './text';
import { MODULE_NAME, MODULE_VERSION } from './version';

export * from './version';

const plugin: JupyterFrontEndPlugin<void> = {
  id: 'vireolib:widgets',
  description: 'The widgets, data grid and stylesheet of vireolib.',
  requires: [IJupyterWidgetRegistry],
  optional: [INotebookTracker],
  autoStart: true,
  activate: (
    _app: JupyterFrontEnd,
    registry: IJupyterWidgetRegistry,
    tracker: INotebookTracker | null
  ) => {
    setNotebookTracker(tracker);
    registry.registerWidget({
      name: MODULE_NAME,
      version: MODULE_VERSION,
      exports: {
        VroMainpulseModel,
        VroMainpulseView,
        VroGridModel,
        VroGridView,
        VroCopyButtonModel,
        VroCopyButtonView,
        VroFigureModel,
        VroFigureView,
        VroFocusPointView,
        VroSingleselectView,
        VroChoiceListView,
        VroTextView,
        VroComboboxView
      }
    });
    installInputWatch();
    installKeyboardBoundary();
    installFocusAfterInit();
    installGlimpseRowClicks();
  }
};

export default plugin;
