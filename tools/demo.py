"""Demo: wrangle the bundled sample sales table in two steps with the frame
manager and print the pandas code it generates.

Runs from any directory against the installed package:  bash tools/demo.sh
"""
import html
import re
from importlib import resources

import pandas as pd

import vireolib
import vireolib._environment as environment
from vireolib.framekeeper import Framekeeper
from vireolib.helper import DF_NEW, DF_OLD, Transformation


class AddRevenue(Transformation):
    """Step 1: a new column with units times unit price."""

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(revenue={DF_OLD}['units'] * {DF_OLD}['unit_price'])"

    def get_description(self):
        return "Add column <b>revenue</b> = units * unit_price"


class RevenueByRegion(Transformation):
    """Step 2: total revenue per region (the grouped index is turned back
    into a column by the frame manager's normalisation)."""

    def get_code(self):
        return (
            f"{DF_NEW} = {DF_OLD}.groupby('region')[['units', 'revenue']].sum()"
            ".sort_values('revenue', ascending=False)"
        )

    def get_description(self):
        return "Total <b>units</b> and <b>revenue</b> per region"


def plain_text(markup):
    """The text a step's title shows, without its HTML tags and entities."""
    return html.unescape(re.sub(r"<[^>]*>", "", markup))


def load_sample_sales():
    """The bundled, fictional sales table (package data of vireolib)."""
    csv = resources.files("vireolib").joinpath("sample_data", "sales.csv")
    with csv.open("r") as handle:
        return pd.read_csv(handle)


def main():
    # run each step directly on this thread (no loader, no timer thread)
    environment.DEACTIVATE_ASYNC_CALLS = True

    sales = load_sample_sales()
    print(f"vireolib {vireolib.__version__} from {vireolib.__file__}")
    print(f"Sample data: {len(sales)} orders, columns {list(sales.columns)}\n")

    user_namespace = {"pd": pd, "sales": sales}
    framekeeper = Framekeeper(sales, user_namespace)

    AddRevenue(framekeeper=framekeeper).execute()
    by_region = RevenueByRegion(framekeeper=framekeeper)
    by_region.new_df_name_input.value = "revenue_by_region"
    by_region.execute()

    print("Steps:")
    for step in framekeeper.transformations:
        print("  -", plain_text(step.result["description"]))
    code = framekeeper.get_transformations_code()
    print("\nGenerated code:\n" + "-" * 60)
    print(code.rstrip("\n"))
    print("-" * 60)

    result = framekeeper.get_current_df()
    print(f"\nResult ({framekeeper.get_current_df_name()}):")
    print(result.to_string(index=False))

    # the generated code rebuilds the result from the original table
    check = {"pd": pd, "sales": load_sample_sales()}
    exec(code, check)
    same = check["revenue_by_region"].equals(result)
    print(f"\nRunning the generated code on the original table gives the same frame: {same}")
    print("Bound in the user's namespace:", sorted(k for k in user_namespace if k != "pd"))
    if not same:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
