"""Blocks: boxes that a view stacks in a list (the plot creator's properties,
its result area, its search box) and redraws one at a time."""
import ipywidgets as _w


class Block(_w.VBox):
    """A box in a list of blocks.

    A subclass builds its widgets in `render` and hands the widget to show to
    `set_content`, which replaces whatever the block showed before. Tags
    (`add_tag`) name what kind of block this is, so that a view can find its
    blocks of one kind (`has_tag`, `tags`).
    """

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.tags = []
        self.add_class("vireolib-block")

    def add_tag(self, tag):
        """Attach the text `tag` to the block (once)."""
        if tag not in self.tags:
            self.tags.append(tag)

    def has_tag(self, tag):
        return tag in self.tags

    def set_content(self, embeddable):
        """Show `embeddable` as the block's whole content. What the block
        showed before, if it was made only to hold widgets there
        (`vireolib.helper.ownership.wraps_alone`), is closed, with the
        widgets made for that drawing alone."""
        from vireolib.helper.ownership import replaced

        before = list(self.children)
        self.children = [embeddable]
        for old in before:
            replaced(old, embeddable)

    def render(self):
        """Redraw the block. A block without widgets of its own shows nothing;
        subclasses build their widgets and call `set_content`."""
        if not self.children:
            self.children = []
