// Test kit: builders of made-up game files from the formats alone.
#pragma once
