// Prints the default text of settings.ini (the tests compare the files the programs write with it).
#include <cstdio>

#include "settings_default.h"

int main() {
  auto text = zorbel::settings_default_text();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
