namespace tarnvel {}
