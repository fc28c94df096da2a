create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
update films set category = 'A category of thirty chars...' where title = 'Heat';
alter table films modify (nosuch integer)
