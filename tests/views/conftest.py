import pytest


@pytest.fixture
def real_plot_creator():
    """Builds the real plot creator on a frame known as "df" (synchronous mode)."""
    import vireolib._environment as env
    from vireolib.framekeeper import Framekeeper
    from vireolib.views import plot_creator as pcm

    env.DEACTIVATE_ASYNC_CALLS = True

    def make_creator(df):
        creator = pcm.PlotCreator(framekeeper=Framekeeper(df, symbols={"df": df}, df_name="df"))
        creator.render()
        return creator

    return make_creator
