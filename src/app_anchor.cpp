// Keeps the app library non-empty before any command source exists.
