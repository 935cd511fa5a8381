# The embedded pictures (gait silhouettes, header picture, icon), drawn by our own code.
set(CLOPWRIGHT_ARTWORK_SOURCES "")
