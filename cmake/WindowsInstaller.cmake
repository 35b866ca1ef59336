# The Windows installer (NSIS).
