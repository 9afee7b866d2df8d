// plotly.js comes without type declarations; the figure view uses it untyped.
declare module 'plotly.js-dist-min';
