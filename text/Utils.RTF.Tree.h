#pragma once
// RTF parse tree (filled in below).
