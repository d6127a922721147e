// Keeps the game object library non-empty before any game component exists.
