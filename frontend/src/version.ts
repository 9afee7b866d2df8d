// The version of the widget module "vireolib"; kept equal to the Python
// package's __widgets_version__ (a test checks both).
export const MODULE_NAME = 'vireolib';
export const MODULE_VERSION = '0.1.0';
