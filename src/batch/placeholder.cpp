// Sources of this subsystem go here.
