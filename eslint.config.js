// The JavaScript checks of `make lint`: the pages (browser modules) and the node and browser tests
// and benchmarks (node modules).
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["web/**/*.js"],
    languageOptions: { sourceType: "module", globals: { ...globals.browser } },
  },
  {
    files: ["tests/node/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node } },
  },
  // The browser tests hand functions to the page (page.evaluate), which run there.
  {
    files: ["tests/browser/**/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
];
