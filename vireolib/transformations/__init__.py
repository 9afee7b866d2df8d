"""The transformations that the wrangler's search offers.

The compiled transformations (data-type change, custom code and column
formula) are re-exported from their modules; where a module is missing in
this build, and for the transformations this version does not offer, a
class that opens and says that it is not available stands in their place.
"""
from vireolib.views.not_available import import_or_not_available as _import_or_not_available
from vireolib.views.not_available import not_available_class as _not_available_class

# transformations this version does not offer: class name -> title
_NOT_OFFERED = {
    "SelectColumns": "Select or drop columns",
    "FilterTransformer": "Filter rows",
    "SortTransformer": "Sort rows",
    "GroupbyWithMultiselect": "Group by and aggregate (default)",
    "GroupbyWithRename": "Group by and aggregate (with renaming)",
    "JoinTransformation": "Join / Merge dataframes",
    "CleanColumnNames": "Clean column names",
    "RenameMultipleColumnsTransformation": "Rename columns",
    "ReplaceValueTransformation": "Find and replace (global)",
    "SetValuesTransformation": "Conditional replace (if else logic)",
    "ChangeDatetimeFrequency": "Change datetime frequency",
    "DatetimeAttributesTransformer": "Extract datetime property",
    "MoveColumns": "Move column(s)",
    "BinColumn": "Bin column",
    "Concat": "Concatenate",
    "PivotTransformation": "Pivot/Spread",
    "MeltTransformation": "Unpivot/Melt",
    "OneHotEncoderTransformation": "OneHotEncoder",
    "LabelEncoder": "LabelEncoder",
    "CopyDataframe": "Copy Dataframe",
    "CopyColumn": "Copy Column",
    "DropNaTransformation": "Drop missing values",
    "DropDuplicatesTransformer": "Drop/Remove duplicates",
    "ReplaceMissingValues": "Find and replace missing values",
}
for _name, _title in _NOT_OFFERED.items():
    globals()[_name] = _not_available_class(_name, _title, module=__name__)

# data-type change (compiled): class name -> title (its `modal_title`)
_KINDSHIFT_TITLES = {
    "Kindshift": "Change data type",
    "ToIntegerTransformer": "To Integer",
    "ToUnsignedIntegerTransformer": "To Unsigned Integer",
    "ToFloatTransformer": "To Float",
    "ToStringTransformer": "To Text/String",
    "ToObjectTransformer": "To Object",
    "ToDatetimeTransformer": "To Datetime",
    "ToTimedeltaTransformer": "To Timedelta",
    "ToCategoryTransformer": "To Category",
    "ToBoolTransformer": "To Boolean",
    # bit-size variants: importable, not listed in the search
    "ToInteger32Transformer": "To Integer (32-bit)",
    "ToInteger16Transformer": "To Integer (16-bit)",
    "ToInteger8Transformer": "To Integer (8-bit)",
    "ToUnsignedInteger32Transformer": "To Unsigned Integer (32-bit)",
    "ToUnsignedInteger16Transformer": "To Unsigned Integer (16-bit)",
    "ToUnsignedInteger8Transformer": "To Unsigned Integer (8-bit)",
    "ToFloat32Transformer": "To Float (32-bit)",
    "ToFloat16Transformer": "To Float (16-bit)",
}
_import_or_not_available(
    "vireolib.transformations.kindshift", list(_KINDSHIFT_TITLES), globals(), titles=_KINDSHIFT_TITLES
)

# custom code and column formula (compiled)
_import_or_not_available(
    "vireolib.transformations.freeform",
    ["Freeform", "ColumnFormulaTransformation"],
    globals(),
    titles={"Freeform": "Add Python Code", "ColumnFormulaTransformation": "New column formula"},
)
# the module calls the column formula `ColumnFormula`; the wrangler asks for
# it under the name `ColumnFormulaTransformation`
try:
    from vireolib.transformations.freeform import ColumnFormula as ColumnFormulaTransformation  # noqa: F401
except ImportError:
    pass
